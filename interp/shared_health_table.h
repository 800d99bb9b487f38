// The rows of the battery-health table as a record holds them: read once, then shared read-only
// by every copy of the record (the worker's, each panel's), so a large table costs nothing per
// refresh. Reads like a vector; assigning or clearing replaces the shared rows, never edits them.
#pragma once

#include "interp/battery_health_item.h"

#include <cstddef>
#include <initializer_list>
#include <memory>
#include <utility>
#include <vector>

namespace interp {

class SharedHealthTable {
 public:
  using Rows = std::vector<BatteryHealthItem>;

  SharedHealthTable() = default;
  SharedHealthTable(Rows rows)  // NOLINT(google-explicit-constructor): a table is its rows
      : rows_(rows.empty() ? nullptr : std::make_shared<const Rows>(std::move(rows))) {}
  SharedHealthTable(std::initializer_list<BatteryHealthItem> rows)
      : SharedHealthTable(Rows(rows)) {}

  Rows::const_iterator begin() const { return rows().begin(); }
  Rows::const_iterator end() const { return rows().end(); }
  std::size_t size() const { return rows().size(); }
  bool empty() const { return rows().empty(); }
  const BatteryHealthItem& operator[](std::size_t i) const { return rows()[i]; }
  void clear() { rows_.reset(); }

  friend bool operator==(const SharedHealthTable& a, const SharedHealthTable& b) {
    return a.rows() == b.rows();
  }
  friend bool operator==(const SharedHealthTable& a, const Rows& b) { return a.rows() == b; }

  // The same rows, not merely equal ones.
  bool SharesRowsWith(const SharedHealthTable& other) const { return rows_ == other.rows_; }

 private:
  const Rows& rows() const {
    static const Rows kNone;
    return rows_ != nullptr ? *rows_ : kNone;
  }

  std::shared_ptr<const Rows> rows_;
};

}  // namespace interp
