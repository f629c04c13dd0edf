#include "common/arena.h"
#include "common/error_codes.h"
#include "common/text.h"
#include "typelib/model.h"
#include "typelib/type_services.h"

ErrorCode FillDocHeader(Arena& arena, ITypeInfo* typeInfo, DocHeader* header, MEMBERID memberId) {
  Documentation doc;
  if (FAILED(doc.Fetch(typeInfo, memberId))) {
    // Undocumented: the header keeps its texts, and a new record gets "<none>" for each,
    // since the tree and the reports show them.
    for (char** text : {&header->name, &header->docString, &header->helpFile})
      if (!*text && DupNarrow(arena, nullptr, text) < 0) return ERR_NO_MEMORY;
    return ERR_NONE;
  }
  if (DupNarrow(arena, doc.name.Get(), &header->name) < 0 ||
      DupNarrow(arena, doc.docString.Get(), &header->docString) < 0 ||
      DupNarrow(arena, doc.helpFile.Get(), &header->helpFile) < 0)
    return ERR_NO_MEMORY;
  header->helpContext = doc.helpContext;
  return ERR_NONE;
}
