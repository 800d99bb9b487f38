// The layer picture, enforced: every #include "<folder>/..." of every source file must name a
// folder its own folder may use, and nothing below the window layer includes Qt. A wrong include
// fails here before it can grow into a dependency.
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

namespace fs = std::filesystem;

struct Layer {
  std::string_view folder;
  std::vector<std::string_view> mayInclude;  // besides itself
  bool qt = false;                           // may include Qt
};

// Who may include whom. "*" allows every folder of the tree.
const std::vector<Layer> kLayers = {
    {.folder = "abi", .mayInclude = {}},
    {.folder = "os", .mayInclude = {"abi"}},
    {.folder = "hw", .mayInclude = {"abi", "os"}},
    {.folder = "battery", .mayInclude = {"hw", "os", "abi"}},
    {.folder = "interp", .mayInclude = {"os"}},
    // The machine the program runs on: the kernel's files, read into battery records.
    {.folder = "host", .mayInclude = {"interp", "os", "abi"}},
    // The files the program reads and writes (report, log, health table, Power Wiz figures, the
    // chart's setup), shared by the windows and the command line.
    {.folder = "formats", .mayInclude = {"interp", "os"}},
    {.folder = "session",
     .mayInclude = {"formats", "interp", "host", "battery", "hw", "os", "abi", "resources"}},
    {.folder = "gui", .mayInclude = {"os"}, .qt = true},
    // Windows read their dialog templates, data over gui/ types, from resources/.
    {.folder = "monitor",
     .mayInclude = {"gui", "formats", "interp", "os", "resources"},
     .qt = true},
    {.folder = "powerwiz",
     .mayInclude = {"gui", "formats", "interp", "os", "resources"},
     .qt = true},
    {.folder = "resources", .mayInclude = {"abi", "gui"}, .qt = true},
    // Programs register the virtual notebook's object provider (the stand-in for the system's
    // object service), hence vnb/.
    {.folder = "app",
     .mayInclude = {"session", "monitor", "powerwiz", "gui", "resources", "formats", "interp",
                    "battery", "hw", "os", "abi", "vnb"},
     .qt = true},
    // The command-line program: no Qt, nothing of the windows.
    {.folder = "cli",
     .mayInclude = {"session", "formats", "resources", "interp", "battery", "hw", "os", "abi",
                    "vnb"}},
    {.folder = "bridge", .mayInclude = {"abi"}},
    {.folder = "vnb", .mayInclude = {"abi", "os"}},
    {.folder = "tests", .mayInclude = {"*"}, .qt = true},
    {.folder = "bench", .mayInclude = {"*"}, .qt = true},
    {.folder = "fuzz", .mayInclude = {"*"}},
};

const Layer* LayerOf(std::string_view folder) {
  for (const Layer& layer : kLayers) {
    if (layer.folder == folder) return &layer;
  }
  return nullptr;
}

bool Allowed(const Layer& layer, std::string_view target) {
  if (target == layer.folder) return true;
  return std::any_of(layer.mayInclude.begin(), layer.mayInclude.end(),
                     [&](std::string_view allowed) { return allowed == "*" || allowed == target; });
}

bool IsQtHeader(const std::string& header) {
  return header.rfind("Qt", 0) == 0 ||
         (header.size() > 1 && header[0] == 'Q' && std::isupper(header[1]));
}

// Every wrong include of the tree, one line each: "<file>:<line>: <what>".
std::vector<std::string> WrongIncludes(const fs::path& root) {
  static const std::regex kInclude(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
  std::vector<std::string> wrong;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator();
       ++it) {
    const fs::path relative = fs::relative(it->path(), root);
    const std::string top = relative.begin()->string();
    if (it->is_directory()) {
      // Build folders and hidden folders are not source.
      if (it.depth() == 0 && (top.rfind("build", 0) == 0 || top[0] == '.'))
        it.disable_recursion_pending();
      continue;
    }
    const std::string extension = relative.extension().string();
    if (extension != ".h" && extension != ".cpp") continue;
    const std::string file = relative.generic_string();
    if (relative.begin() == std::prev(relative.end())) {
      wrong.push_back(file + ": a source file outside every folder");
      continue;
    }
    const Layer* layer = LayerOf(top);
    if (layer == nullptr) {
      wrong.push_back(file + ": folder \"" + top + "\" has no row in the layer table");
      continue;
    }
    std::ifstream in(it->path());
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::smatch match;
      if (!std::regex_search(line, match, kInclude)) continue;
      const std::string header = match[2];
      const std::string where = file + ":" + std::to_string(number) + ": ";
      if (match[1] == "<") {
        if (!layer->qt && IsQtHeader(header))
          wrong.push_back(where + "Qt header <" + header + "> below the windows");
        continue;
      }
      const auto slash = header.find('/');
      if (slash == std::string::npos) {
        // A header beside the including file.
        if (!fs::exists(it->path().parent_path() / header))
          wrong.push_back(where + "\"" + header + "\" not beside it");
        continue;
      }
      const std::string target = header.substr(0, slash);
      if (!fs::exists(root / header)) {
        wrong.push_back(where + "\"" + header + "\" is no file of the tree");
      } else if (!Allowed(*layer, target)) {
        wrong.push_back(where + top + "/ may not include \"" + header + "\"");
      }
    }
  }
  std::sort(wrong.begin(), wrong.end());
  return wrong;
}

TEST(Layering, EveryIncludeFollowsTheLayerPicture) {
  const std::vector<std::string> wrong = WrongIncludes(PACKWATCH_SOURCE_DIR);
  std::string report;
  for (const std::string& entry : wrong) report += "\n  " + entry;
  EXPECT_TRUE(wrong.empty()) << wrong.size() << " wrong include(s):" << report;
}

// The check itself catches what it is for, on a small tree of its own.
TEST(Layering, PlantedWrongIncludesAreFound) {
  const fs::path root =
      fs::temp_directory_path() / ("packwatch-layering-" + std::to_string(::getpid()));
  fs::remove_all(root);
  auto write = [&](const std::string& file, const std::string& text) {
    fs::create_directories((root / file).parent_path());
    std::ofstream(root / file) << text;
  };
  write("abi/contract.h", "#pragma once\n");
  write("os/clock.h", "#include \"abi/contract.h\"\n");
  write("hw/port.h", "#pragma once\n");
  write("hw/port.cpp", "#include \"os/clock.h\"\n#include \"battery/pack.h\"\n");
  write("battery/pack.h", "#include <cstdint>\n#include <QString>\n");
  write("formats/monitor_log.cpp", "#include <QtCore/QFile>\n");
  write("monitor/window.cpp", "#include <QWidget>\n#include \"os/clock.h\"\n");
  write("bridge/bus.cpp", "#include \"hw/port.h\"\n");
  write("extra/thing.cpp", "\n");
  const std::vector<std::string> wrong = WrongIncludes(root);
  fs::remove_all(root);
  EXPECT_EQ(wrong, (std::vector<std::string>{
                       "battery/pack.h:2: Qt header <QString> below the windows",
                       "bridge/bus.cpp:1: bridge/ may not include \"hw/port.h\"",
                       "extra/thing.cpp: folder \"extra\" has no row in the layer table",
                       "formats/monitor_log.cpp:1: Qt header <QtCore/QFile> below the windows",
                       "hw/port.cpp:2: hw/ may not include \"battery/pack.h\"",
                   }));
}

}  // namespace
