#include "cli/output/report_page.h"

#include <nlohmann/json.hpp>

#include <algorithm>

#include "cli/output/report_assets.h"
#include "common/sha256.h"

namespace {

using Json = nlohmann::json;

// The pictures: a bar per machine for this many machines at most, the worst first.
constexpr size_t kMachineBars = 50;
constexpr int kChartWidth = 960;
constexpr int kLabelWidth = 260;
constexpr int kBarHeight = 16;
constexpr int kBarGap = 6;
constexpr size_t kKindColours = 12;

std::string Base64(const unsigned char* bytes, size_t size) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string text;
  for (size_t i = 0; i < size; i += 3) {
    const unsigned value = bytes[i] << 16 | (i + 1 < size ? bytes[i + 1] << 8 : 0) | (i + 2 < size ? bytes[i + 2] : 0);
    text += kDigits[value >> 18 & 63];
    text += kDigits[value >> 12 & 63];
    text += i + 1 < size ? kDigits[value >> 6 & 63] : '=';
    text += i + 2 < size ? kDigits[value & 63] : '=';
  }
  return text;
}

std::string ViewText(int view) { return std::to_string(view) + "-bit"; }

// A picture's label, cut to whole characters at most this long (the whole text is its title).
std::string Label(const std::string& text, size_t most) {
  size_t characters = 0, end = 0;
  for (; end < text.size(); ++end) {
    if ((static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) continue;
    if (++characters > most) break;
  }
  return end < text.size() ? text.substr(0, end) + "\xE2\x80\xA6" : text;
}

std::string Plural(size_t count, const char* one, const char* many) {
  return std::to_string(count) + " " + (count == 1 ? one : many);
}

std::string MachineText(const FleetMachine& machine) { return machine.name + " (" + ViewText(machine.view) + ")"; }

std::string ControlText(const FleetControl& control) {
  return (control.name.empty() ? "(no name)" : control.name) + " " + control.clsid + " (" + ViewText(control.view) + ")";
}

// Each kind of problem keeps its colour across the pictures.
std::string KindClass(const Fleet& fleet, const std::string& kind) {
  const size_t index = std::find(fleet.kinds.begin(), fleet.kinds.end(), kind) - fleet.kinds.begin();
  return "k" + std::to_string(index % kKindColours);
}

std::string StateClass(int state, const Fleet& fleet) {
  if (state == kNotThere) return "s-absent";
  if (state == kOtherView) return "s-other";
  return std::string("s-") + StateKindName(fleet.states[state].kind);
}

std::string StateText(int state, const Fleet& fleet) {
  if (state == kNotThere) return "not there";
  if (state == kOtherView) return "other view";
  return fleet.states[state].text;
}

void Head(const Fleet& fleet, const std::string& title, std::string& page) {
  page += "<header>\n<h1>" + HtmlText(title) + "</h1>\n<p class=\"summary\">";
  if (!fleet.oldest.empty())
    page += fleet.oldest == fleet.newest ? "Collected " + HtmlText(fleet.oldest) + ". "
                                         : "Collected from " + HtmlText(fleet.oldest) + " to " +
                                               HtmlText(fleet.newest) + ". ";
  page += Plural(fleet.machines.size(), "machine", "machines") + ", " +
          Plural(fleet.controls.size(), "control", "controls") + ", " + Plural(fleet.problems, "problem", "problems") +
          " (on " + Plural(fleet.controlsWithProblems, "control", "controls") + "), " +
          std::to_string(fleet.scriptable) + " " + kScriptableWords + ".</p>\n";
  if (!fleet.leftOut.empty()) {
    page += "<p>Left out, as another list of the same machine and view was collected later:</p>\n<ul class=\"left-out\">\n";
    for (const LeftOutList& list : fleet.leftOut)
      page += "<li>" + HtmlText(list.file) + " (" + HtmlText(list.machine) + ", " + ViewText(list.view) +
              (list.collected.empty() ? "" : ", collected " + HtmlText(list.collected)) + "): " +
              HtmlText(list.keptFile) + " is shown</li>\n";
    page += "</ul>\n";
  }
  page += "</header>\n";
}

void Legend(const Fleet& fleet, std::string& page) {
  page += "<ul class=\"legend\">\n";
  for (const std::string& kind : fleet.kinds)
    page += "<li><svg width=\"12\" height=\"12\" aria-hidden=\"true\"><rect class=\"" + KindClass(fleet, kind) +
            "\" width=\"12\" height=\"12\"/></svg> " + HtmlText(kind) + "</li>\n";
  page += "</ul>\n";
}

// The machines as bars of their problems by kind, the worst first, each labelled in words.
void MachineBars(const Fleet& fleet, std::string& page) {
  std::vector<const FleetMachine*> machines;
  for (const FleetMachine& machine : fleet.machines) machines.push_back(&machine);
  // What the bar draws: every problem of every kind, so that the longest bar comes first.
  auto total = [](const FleetMachine* m) {
    size_t sum = 0;
    for (const ProblemCount& kind : m->kinds) sum += kind.count;
    return sum;
  };
  std::stable_sort(machines.begin(), machines.end(),
                   [&](const FleetMachine* a, const FleetMachine* b) { return total(a) > total(b); });
  const bool cut = machines.size() > kMachineBars;
  if (cut) machines.resize(kMachineBars);
  page += "<h2>Problems by machine</h2>\n<p>" +
          std::string(cut ? "The " + std::to_string(kMachineBars) + " machines with the most problems of " +
                                std::to_string(fleet.machines.size()) + "; every machine's are listed below."
                          : "The machines with the most problems first.") +
          "</p>\n";
  Legend(fleet, page);
  size_t most = 1;
  for (const FleetMachine* machine : machines) most = std::max(most, total(machine));
  const int barSpace = kChartWidth - kLabelWidth - 320;
  const int height = static_cast<int>(machines.size()) * (kBarHeight + kBarGap) + kBarGap;
  page += "<svg class=\"chart\" id=\"machine-chart\" role=\"img\" aria-label=\"Problems by machine\" width=\"" +
          std::to_string(kChartWidth) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
          std::to_string(kChartWidth) + " " + std::to_string(height) + "\">\n";
  int y = kBarGap;
  for (const FleetMachine* machine : machines) {
    page += "<g class=\"bar\"><text class=\"label\" x=\"" + std::to_string(kLabelWidth - 8) + "\" y=\"" +
            std::to_string(y + kBarHeight - 4) + "\">" + HtmlText(Label(MachineText(*machine), 36)) + "<title>" +
            HtmlText(MachineText(*machine)) + "</title></text>";
    int x = kLabelWidth;
    std::string words;
    for (const ProblemCount& kind : machine->kinds) {
      const int width = static_cast<int>(static_cast<double>(kind.count) * barSpace / most + 0.5);
      page += "<rect class=\"" + KindClass(fleet, kind.kind) + "\" x=\"" + std::to_string(x) + "\" y=\"" +
              std::to_string(y) + "\" width=\"" + std::to_string(std::max(width, 1)) + "\" height=\"" +
              std::to_string(kBarHeight) + "\"><title>" + HtmlText(kind.kind) + ": " + std::to_string(kind.count) +
              "</title></rect>";
      x += width;
      words += (words.empty() ? "" : ", ") + std::to_string(kind.count) + " " + kind.kind;
    }
    page += "<text class=\"count\" x=\"" + std::to_string(x + 6) + "\" y=\"" + std::to_string(y + kBarHeight - 4) +
            "\">" + HtmlText(words.empty() ? "no problems" : words) + "</text></g>\n";
    y += kBarHeight + kBarGap;
  }
  page += "</svg>\n";
}

// The ten problems that the most machines share: a control and a problem's words each.
void CommonProblems(const Fleet& fleet, std::string& page) {
  page += "<h2>The ten most common problems</h2>\n";
  if (fleet.commonProblems.empty()) {
    page += "<p>No machine has a problem.</p>\n";
    return;
  }
  const size_t most = fleet.commonProblems.front().machines;
  const int barSpace = kChartWidth - 460 - 170;
  const int height = static_cast<int>(fleet.commonProblems.size()) * (kBarHeight + kBarGap) + kBarGap;
  page += "<svg class=\"chart\" id=\"common-chart\" role=\"img\" aria-label=\"The ten most common problems\" width=\"" +
          std::to_string(kChartWidth) + "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
          std::to_string(kChartWidth) + " " + std::to_string(height) + "\">\n";
  int y = kBarGap;
  for (const CommonProblem& problem : fleet.commonProblems) {
    const FleetControl& control = fleet.controls[problem.control];
    const int width = std::max(1, static_cast<int>(static_cast<double>(problem.machines) * barSpace / most + 0.5));
    page += "<g class=\"bar\"><text class=\"label\" x=\"452\" y=\"" + std::to_string(y + kBarHeight - 4) + "\">" +
            HtmlText(Label((control.name.empty() ? control.clsid : control.name) + ": " + problem.kind, 64)) +
            "<title>" + HtmlText(ControlText(control) + ": " + problem.kind) + "</title></text><rect class=\"" +
            KindClass(fleet, problem.kind) + "\" x=\"460\" y=\"" + std::to_string(y) + "\" width=\"" +
            std::to_string(width) + "\" height=\"" + std::to_string(kBarHeight) + "\"/><text class=\"count\" x=\"" +
            std::to_string(466 + width) + "\" y=\"" + std::to_string(y + kBarHeight - 4) + "\">on " +
            std::to_string(problem.machines) + " of " + Plural(control.machines, "machine", "machines") + "</text></g>\n";
    y += kBarHeight + kBarGap;
  }
  page += "</svg>\n";
}

// The matrix's head row, static or drawn.
void MatrixHead(const Fleet& fleet, std::string& page) {
  page += "<thead><tr><th scope=\"col\">Control</th><th scope=\"col\">CLSID</th><th scope=\"col\">View</th>"
          "<th scope=\"col\">Problems</th>";
  for (const FleetMachine& machine : fleet.machines)
    page += "<th scope=\"col\" class=\"machine\">" + HtmlText(MachineText(machine)) + "</th>";
  page += "</tr></thead>\n";
}

// With scripting off: the rows that differ or have a problem, in the HTML.
void StaticMatrix(const Fleet& fleet, std::string& page) {
  std::vector<std::string> cells;  // each state's cell, once
  for (size_t i = 0; i < fleet.states.size(); ++i)
    cells.push_back("<td class=\"" + StateClass(static_cast<int>(i), fleet) + "\">" +
                    HtmlText(StateText(static_cast<int>(i), fleet)) + "</td>");
  const std::string absent = "<td class=\"s-absent\">not there</td>", other = "<td class=\"s-other\">other view</td>";
  size_t shown = 0;
  for (const FleetControl& control : fleet.controls)
    if (control.differs || control.problemMachines > 0 || control.scriptable) ++shown;
  page += "<noscript>\n<p>" + Plural(shown, "control differs or has a problem", "controls differ or have a problem") +
          "; the other " + std::to_string(fleet.controls.size() - shown) +
          " are the same on every machine. Allow the page's script to see them all, to filter and to sort.</p>\n"
          "<div class=\"scroll\"><table class=\"matrix\" id=\"static-matrix\">\n";
  MatrixHead(fleet, page);
  page += "<tbody>\n";
  for (const FleetControl& control : fleet.controls) {
    if (!control.differs && control.problemMachines == 0 && !control.scriptable) continue;
    page += "<tr" + std::string(control.differs ? " class=\"differs\"" : "") + " data-clsid=\"" +
            HtmlText(control.clsid) + "\" data-view=\"" + std::to_string(control.view) + "\"><th scope=\"row\" class=\"name\">" +
            HtmlText(control.name) + (control.differs ? " <span class=\"mark\">differs</span>" : "") +
            (control.scriptable ? std::string(" <span class=\"flag\">") + kScriptableWords + "</span>" : "") +
            "</th><td class=\"clsid\">" + HtmlText(control.clsid) + "</td><td>" + ViewText(control.view) +
            "</td><td class=\"count\">" + std::to_string(control.problemMachines) + "</td>";
    for (int cell : control.cells) page += cell == kNotThere ? absent : cell == kOtherView ? other : cells[cell];
    page += "</tr>\n";
  }
  page += "</tbody></table></div>\n</noscript>\n";
}

void MatrixSection(const Fleet& fleet, std::string& page) {
  page += "<section id=\"matrix-section\">\n<h2>Controls by machine</h2>\n"
          "<div class=\"tools\" id=\"tools\" hidden><label>Filter <input type=\"search\" id=\"filter\" "
          "placeholder=\"name, CLSID or state\"></label> <label><input type=\"checkbox\" id=\"only-problems\"> "
          "only problems</label> <span class=\"pager\"><button type=\"button\" id=\"previous\">previous</button> "
          "<span id=\"page-text\"></span> <button type=\"button\" id=\"next\">next</button></span></div>\n"
          "<div class=\"scroll\" id=\"matrix-scroll\" hidden><table class=\"matrix\" id=\"matrix\">";
  MatrixHead(fleet, page);
  page += "<tbody></tbody></table></div>\n";
  StaticMatrix(fleet, page);
  page += "</section>\n";
}

// Per machine, its controls with a problem; the machines without one on one line.
std::vector<std::string> MachineTexts(const Fleet& fleet) {
  std::vector<std::string> texts;
  for (const FleetMachine& machine : fleet.machines) texts.push_back(HtmlText(MachineText(machine)));
  return texts;
}

void MachineLists(const Fleet& fleet, std::string& page) {
  page += "<section id=\"machines\">\n<h2>Each machine's problems</h2>\n";
  std::string clean;
  for (size_t m = 0; m < fleet.machines.size(); ++m) {
    const FleetMachine& machine = fleet.machines[m];
    if (machine.problems == 0 && machine.scriptable == 0) {
      clean += (clean.empty() ? "" : ", ") + HtmlText(MachineText(machine));
      continue;
    }
    page += "<details class=\"machine-problems\"><summary>" + HtmlText(MachineText(machine)) + ": " +
            Plural(machine.problems, "control with a problem", "controls with a problem") + ", " +
            std::to_string(machine.scriptable) + " " + kScriptableWords + " <span class=\"file\">(" +
            HtmlText(machine.file) + (machine.collected.empty() ? "" : ", collected " + HtmlText(machine.collected)) +
            ")</span></summary>\n<ul>\n";
    for (const FleetControl& control : fleet.controls) {
      const int cell = control.cells[m];
      if (cell < 0 || fleet.states[cell].kind == StateKind::Ok || fleet.states[cell].kind == StateKind::Unchecked)
        continue;
      page += "<li>" + HtmlText(ControlText(control)) + ": " + HtmlText(fleet.states[cell].text) + "</li>\n";
    }
    page += "</ul></details>\n";
  }
  if (!clean.empty()) page += "<p>No problems on " + clean + ".</p>\n";
  page += "</section>\n";
}

// Per control with a problem somewhere, the machines where it is and where it is broken.
void ControlLists(const Fleet& fleet, std::string& page) {
  page += "<section id=\"controls\">\n<h2>Each control's problems</h2>\n";
  const std::vector<std::string> machineTexts = MachineTexts(fleet);
  size_t listed = 0;
  for (const FleetControl& control : fleet.controls) {
    if (control.problemMachines == 0 && !control.scriptable) continue;
    ++listed;
    std::string where, broken;
    for (size_t m = 0; m < fleet.machines.size(); ++m) {
      const int cell = control.cells[m];
      if (cell < 0) continue;
      where += (where.empty() ? "" : ", ") + machineTexts[m];
      const StateKind kind = fleet.states[cell].kind;
      if (kind == StateKind::Problem || kind == StateKind::Scriptable)
        broken += "<li>" + machineTexts[m] + ": " + HtmlText(fleet.states[cell].text) + "</li>";
    }
    page += "<details class=\"control-problems\"><summary>" + HtmlText(ControlText(control)) + ": a problem on " +
            std::to_string(control.problemMachines) + " of " +
            Plural(control.machines, "machine", "machines") + " that have it" +
            (control.scriptable ? std::string(", ") + kScriptableWords + " on some" : "") +
            "</summary>\n<p>On " + where + ".</p>\n<ul>" + broken + "</ul></details>\n";
  }
  if (listed == 0) page += "<p>No control has a problem on any machine.</p>\n";
  page += "</section>\n";
}

// What the script draws the matrix from.
std::string Data(const Fleet& fleet) {
  Json machines = Json::array(), states = Json::array(), controls = Json::array();
  for (const FleetMachine& machine : fleet.machines)
    machines.push_back({{"name", machine.name}, {"view", machine.view}, {"file", machine.file},
                        {"collected", machine.collected}, {"problems", machine.problems}});
  for (const FleetState& state : fleet.states) states.push_back({{"text", state.text}, {"kind", StateKindName(state.kind)}});
  for (const FleetControl& control : fleet.controls)
    controls.push_back({{"clsid", control.clsid}, {"view", control.view}, {"name", control.name},
                        {"differs", control.differs}, {"scriptable", control.scriptable},
                        {"problems", control.problemMachines}, {"cells", control.cells}});
  return ScriptJson(Json{{"machines", std::move(machines)}, {"states", std::move(states)}, {"controls", std::move(controls)}}
                        .dump(-1, ' ', false, Json::error_handler_t::replace));
}

}  // namespace

std::string HtmlText(std::string_view text) {
  std::string escaped;
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': escaped += "&amp;"; break;
      case '<': escaped += "&lt;"; break;
      case '>': escaped += "&gt;"; break;
      case '"': escaped += "&quot;"; break;
      case '\'': escaped += "&#39;"; break;
      default:
        if ((static_cast<unsigned char>(c) < 0x20 && c != '\t' && c != '\n') || c == 0x7F) escaped += "\xEF\xBF\xBD";
        else escaped += c;
    }
  }
  return escaped;
}

std::string ScriptJson(std::string json) {
  std::string escaped;
  escaped.reserve(json.size() + json.size() / 16);
  for (size_t i = 0; i < json.size(); ++i) {
    const char c = json[i];
    if (c == '<') escaped += "\\u003c";
    else if (c == '>') escaped += "\\u003e";
    else if (c == '&') escaped += "\\u0026";
    else if (c == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' && (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      escaped += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      escaped += c;
    }
  }
  return escaped;
}

std::optional<std::string> HashSource(std::string_view text) {
  const auto digest = Sha256(text);
  if (!digest) return std::nullopt;
  return "'sha256-" + Base64(digest->data(), digest->size()) + "'";
}

std::optional<std::string> ReportPage(const Fleet& fleet, const std::string& title) {
  const auto script = HashSource(kReportScript), style = HashSource(kReportStyle);
  if (!script || !style) return std::nullopt;
  std::string page = "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n"
                     "<meta http-equiv=\"Content-Security-Policy\" content=\"default-src 'none'; script-src " +
                     *script + "; style-src " + *style + "\">\n<meta charset=\"utf-8\">\n"
                     "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n<title>" +
                     HtmlText(title) + "</title>\n<style>" + kReportStyle + "</style>\n</head>\n<body>\n";
  Head(fleet, title, page);
  page += "<section id=\"picture\">\n";
  MachineBars(fleet, page);
  CommonProblems(fleet, page);
  page += "</section>\n";
  MatrixSection(fleet, page);
  MachineLists(fleet, page);
  ControlLists(fleet, page);
  page += "<script type=\"application/json\" id=\"report-data\">" + Data(fleet) + "</script>\n<script>" +
          kReportScript + "</script>\n</body>\n</html>\n";
  return page;
}
