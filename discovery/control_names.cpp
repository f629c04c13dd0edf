#include <array>
#include <cstdlib>

#include "discovery/control_catalogue.h"

namespace {

// Folds the ASCII capitals to small letters and leaves every other byte as it is, so that no
// locale takes part in the order.
constexpr std::array<unsigned char, 256> MakeCaseTable() {
  std::array<unsigned char, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = static_cast<unsigned char>(c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c);
  return table;
}
constexpr std::array<unsigned char, 256> kCaseTable = MakeCaseTable();

const unsigned char* NameBytes(const void* entry) {
  const char* name = static_cast<const ControlEntry*>(entry)->name;
  return reinterpret_cast<const unsigned char*>(name ? name : "");
}

}  // namespace

int CompareControlNames(const void* a, const void* b) {
  const unsigned char* x = NameBytes(a);
  const unsigned char* y = NameBytes(b);
  for (;; ++x, ++y) {
    int left = kCaseTable[*x];
    int right = kCaseTable[*y];
    if (left == 0 || left != right) return left - right;
  }
}

bool IsSameControlName(std::wstring_view a, std::wstring_view b) {
  auto folded = [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c + (L'a' - L'A')) : c; };
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (folded(a[i]) != folded(b[i])) return false;
  return true;
}

void SortControls(ControlEntry* entries, int count) {
  if (count > 1) std::qsort(entries, count, sizeof(ControlEntry), CompareControlNames);
}
