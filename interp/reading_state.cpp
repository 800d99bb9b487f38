/*
 * Names each reading state for scripts and keeps the per-field states and error lines of one
 * battery's refresh. Fail marks a single field, while the Mark functions reset the pack and every
 * field together and replace the error list.
 */
#include "interp/reading_state.h"

#include <algorithm>
#include <utility>

namespace interp {

std::string_view ReadingStateName(ReadingState state) {
  switch (state) {
    case ReadingState::kOk:
      return "ok";
    case ReadingState::kAbsent:
      return "absent";
    case ReadingState::kUnreadable:
      return "unreadable";
    case ReadingState::kNotProvided:
      return "not_provided";
  }
  // Reached only for a value outside the enumerators, which is then reported as unreadable.
  return "unreadable";
}

void ReadingStates::Fail(BatteryField field, std::string reason) {
  // The field is set even when the pack is not ok; Of() keeps answering the pack's state until the
  // pack is marked read.
  Set(field, ReadingState::kUnreadable);
  // A linear search keeps each reason once; a field that fails for a reason already listed adds no
  // line.
  if (std::find(errors.begin(), errors.end(), reason) == errors.end()) {
    errors.push_back(std::move(reason));
  }
}

void ReadingStates::MarkRead() {
  pack = ReadingState::kOk;
  fields.fill(ReadingState::kOk);
  errors.clear();
}

void ReadingStates::MarkAbsent() {
  pack = ReadingState::kAbsent;
  fields.fill(ReadingState::kAbsent);
  errors.clear();
}

void ReadingStates::MarkUnreadable(std::string reason) {
  pack = ReadingState::kUnreadable;
  fields.fill(ReadingState::kUnreadable);
  // Earlier reasons are dropped, so afterwards the list holds only this one reason.
  errors.clear();
  errors.push_back(std::move(reason));
}

}  // namespace interp
