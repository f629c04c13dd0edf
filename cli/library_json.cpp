#include <vector>

#include "cli/json_output.h"
#include "cli/library_text.h"
#include "present/library_lines.h"
#include "present/reports.h"
#include "present/tree_items.h"

namespace {

// The lines with the parent each has in the dialog's tree: the line inserted last one level up.
class JsonSink final : public LineSink {
 public:
  struct Node {
    std::string text;
    std::string report;
    bool hasReport = false;
    std::vector<size_t> children;
  };

  void AddLine(int level, const char* text, const void* record) override {
    if (level < 1) level = 1;
    if (level > MAX_TREE_LEVEL) level = MAX_TREE_LEVEL;
    Node node{AnsiToUtf8(text), {}, false, {}};
    if (const char* report = RecordReport(static_cast<const DocHeader*>(record))) {
      node.report = AnsiToUtf8(report);
      node.hasReport = true;
    }
    size_t index = nodes_.size();
    nodes_.push_back(std::move(node));
    size_t parent = level == 1 ? kRoot : lastAtLevel_[level - 1];
    (parent == kRoot ? roots_ : nodes_[parent].children).push_back(index);
    lastAtLevel_[level] = index;
  }

  nlohmann::json Tree() {
    nlohmann::json tree = nlohmann::json::array();
    for (size_t root : roots_) tree.push_back(Take(root));
    return tree;
  }

 private:
  static constexpr size_t kRoot = static_cast<size_t>(-1);

  nlohmann::json Take(size_t index) {
    Node& node = nodes_[index];
    nlohmann::json line = {{"text", std::move(node.text)}};
    if (node.hasReport) line["report"] = std::move(node.report);
    nlohmann::json children = nlohmann::json::array();
    for (size_t child : node.children) children.push_back(Take(child));
    line["children"] = std::move(children);
    return line;
  }

  std::vector<Node> nodes_;
  std::vector<size_t> roots_;
  size_t lastAtLevel_[MAX_TREE_LEVEL + 1] = {kRoot, kRoot, kRoot, kRoot, kRoot, kRoot, kRoot, kRoot, kRoot, kRoot};
};

}  // namespace

void WriteLibraryJson(const LibraryInfo& info, const std::string& file, Output& out) {
  nlohmann::json document;
  document["schema"] = 1;
  document["file"] = file;
  document["report"] = AnsiToUtf8(LibraryReport(info));
  JsonSink sink;
  BuildLibraryLines(info, sink);
  document["tree"] = sink.Tree();
  WriteJson(document, out);
}
