#include "cli/command_line/suggestion.h"

#include <algorithm>
#include <vector>

namespace {

char Folded(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// The optimal string alignment distance: Levenshtein's, with a swap of neighbours as one edit.
size_t Edits(std::string_view a, std::string_view b) {
  std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
  for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
  for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
  for (size_t i = 1; i <= a.size(); ++i)
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t cost = Folded(a[i - 1]) == Folded(b[j - 1]) ? 0 : 1;
      d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + cost});
      if (i > 1 && j > 1 && Folded(a[i - 1]) == Folded(b[j - 2]) && Folded(a[i - 2]) == Folded(b[j - 1]))
        d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
    }
  return d[a.size()][b.size()];
}

}  // namespace

std::string NearestWord(std::string_view word, std::span<const std::string> candidates) {
  std::string nearest;
  size_t best = 0;
  for (const std::string& candidate : candidates) {
    size_t edits = Edits(word, candidate);
    // A third of the word's letters at most (two for long words): more is another word.
    size_t allowed = std::min<size_t>(2, std::max<size_t>(1, candidate.size() / 3));
    if (edits <= allowed && (nearest.empty() || edits < best)) {
      nearest = candidate;
      best = edits;
    }
  }
  return nearest;
}
