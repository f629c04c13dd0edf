// The registry's list of interfaces, read from the prefix, where the demo controls have added
// named interfaces, two interfaces under one name and one key without a name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "demo_controls.h"
#include "discovery/interface_probe.h"

namespace {

// The name is copied into a std::string, so that comparing it with a literal compares text rather
// than addresses.
struct Listed {
  GUID iid;
  std::string name;
};

// The last node of a list is a terminator, known by its null next. It is left out, since its null
// name can't become a std::string. A null list gives an empty vector.
std::vector<Listed> Nodes(const InterfaceEntry* list) {
  std::vector<Listed> nodes;
  for (const InterfaceEntry* p = list; p && p->next; p = p->next) nodes.push_back({p->iid, p->name});
  return nodes;
}

// The result points into the caller's vector and is good only as long as that vector stays alive
// and unchanged.
const Listed* Find(const std::vector<Listed>& nodes, const GUID& iid) {
  for (const Listed& node : nodes)
    if (IsEqualGUID(node.iid, iid)) return &node;
  return nullptr;
}

// The named subkeys of HKEY_CLASSES_ROOT\Interface in the registry's own order, read here
// with the wide functions as an independent account.
std::vector<GUID> RegistryOrder() {
  std::vector<GUID> order;
  HKEY interfaces = nullptr;
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, L"Interface", 0, KEY_READ, &interfaces) != ERROR_SUCCESS) return order;
  for (DWORD index = 0;; ++index) {
    wchar_t subkey[300] = {};
    // The call replaces length with the length of the key it found, so it has to be set back to
    // 300 in each pass.
    DWORD length = 300;
    if (RegEnumKeyExW(interfaces, index, subkey, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
    wchar_t name[300] = {};
    // This size counts bytes, unlike length above, which counts characters.
    LONG size = sizeof name;
    if (RegQueryValueW(interfaces, subkey, name, &size) != ERROR_SUCCESS || !name[0]) continue;
    GUID iid;
    // A subkey counts only if its whole text reads as a GUID in braces; others are passed over.
    if (subkey[0] == L'{' && IIDFromString(subkey, &iid) == S_OK) order.push_back(iid);
  }
  RegCloseKey(interfaces);
  return order;
}

TEST(BuildInterfaceList, EndsInAnEmptyTerminator) {
  const InterfaceEntry* list = BuildInterfaceList();
  ASSERT_NE(list, nullptr);
  const InterfaceEntry* p = list;
  size_t filled = 0;
  // The condition reads p->next at once, so even a list without interfaces needs its terminator
  // node.
  for (; p->next; p = p->next) {
    ASSERT_NE(p->name, nullptr);
    EXPECT_NE(p->name[0], '\0');
    ++filled;
  }
  EXPECT_EQ(p->name, nullptr);
  EXPECT_GT(filled, 1000u) << "a prefix registers about 1,100 interfaces";
}

TEST(BuildInterfaceList, HoldsTheNamedInterfacesInRegistryOrder) {
  std::vector<Listed> nodes = Nodes(BuildInterfaceList());
  std::vector<GUID> expected = RegistryOrder();
  // Equal sizes keep expected[i] in range below and rule out an extra or a missing interface at
  // the end.
  ASSERT_EQ(nodes.size(), expected.size());
  for (size_t i = 0; i < nodes.size(); ++i) ASSERT_TRUE(IsEqualGUID(nodes[i].iid, expected[i])) << i;

  struct Named {
    const GUID* iid;
    const char* name;
  } named[] = {
      {&IID_IUnknown, "IUnknown"},          {&IID_IDispatch, "IDispatch"},
      {&IID_IGalleryShapes, "IGalleryShapes"}, {&IID_IGalleryCanvasEx, "IGalleryCanvasEx"},
      {&DIID_DGalleryInfo, "DGalleryInfo"}, {&DIID_DGalleryEvents, "DGalleryEvents"},
      {&IID_IDemoTwinFirst, "IDemoTwin"},    {&IID_IDemoTwinSecond, "IDemoTwin"},
  };
  // The search goes by IID, so the two IDemoTwin entries are found separately although their names
  // are the same.
  for (const Named& n : named) {
    const Listed* node = Find(nodes, *n.iid);
    ASSERT_NE(node, nullptr) << n.name;
    EXPECT_EQ(node->name, n.name);
  }
}

TEST(BuildInterfaceList, LeavesOutKeysWithoutAName) {
  // The recorder registers one key without a default value and one with an empty one.
  for (const wchar_t* key : {L"Interface\\{18C12AD1-D76E-43B2-ADF4-E1EA1669A3BD}",
                             L"Interface\\{33016872-B5AE-4FF4-BB57-A78F3ECDCF69}"}) {
    // Opening both keys first proves that they are registered. Without this, their absence from
    // the list would prove nothing.
    HKEY unnamed = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &unnamed), ERROR_SUCCESS);
    RegCloseKey(unnamed);
  }
  // The buffer starts as "x", so that the empty string checked below must have come from the
  // registry.
  wchar_t blank[8] = L"x";
  DWORD size = sizeof blank;
  ASSERT_EQ(RegGetValueW(HKEY_CLASSES_ROOT, L"Interface\\{33016872-B5AE-4FF4-BB57-A78F3ECDCF69}", nullptr,
                         RRF_RT_REG_SZ, nullptr, blank, &size),
            ERROR_SUCCESS);
  EXPECT_STREQ(blank, L"");

  std::vector<Listed> nodes = Nodes(BuildInterfaceList());
  EXPECT_EQ(Find(nodes, IID_IDemoUnnamed), nullptr);
  EXPECT_EQ(Find(nodes, IID_IDemoBlank), nullptr);
}

}  // namespace
