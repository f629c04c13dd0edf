// Probing the demo controls in a real upper tree against the prefix's registered interfaces.
#include "discovery/interface_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "demo_controls.h"
#include "discovery/control_catalogue.h"
#include "support/upper_pane_window.h"
#include "typelib/model.h"

namespace {

// The list is built on the first call and then shared by the tests of this file, so positions and
// probes refer to the same nodes.
const InterfaceEntry* RegisteredInterfaces() {
  static const InterfaceEntry* list = BuildInterfaceList();
  return list;
}

// Gives the nodes themselves, not copies, so that a tree item's data can be compared with them by
// address. A null list and a lone terminator both give an empty vector; a test that must tell them
// apart looks at probedInterfaces itself.
std::vector<const InterfaceEntry*> ProbedNodes(const ControlEntry& entry) {
  std::vector<const InterfaceEntry*> nodes;
  for (const InterfaceEntry* p = entry.probedInterfaces; p && p->next; p = p->next) nodes.push_back(p);
  return nodes;
}

// Where iid stands in the registry's list; the list's length when it isn't there.
size_t ListPosition(const GUID& iid) {
  // The counter moves together with p: the first node gives 0, the third gives 2, and reaching the
  // terminator gives the number of interfaces in the list.
  size_t at = 0;
  for (const InterfaceEntry* p = RegisteredInterfaces(); p && p->next; p = p->next, ++at)
    if (IsEqualGUID(p->iid, iid)) return at;
  return at;
}

class ProbeInterfacesTest : public testing::Test {
 protected:
  // Each test gets its own window and a freshly filled tree. A fatal failure here keeps the test
  // body from running.
  void SetUp() override {
    count_ = FillControlTree(window_.Tree());
    ASSERT_GT(count_, 0);
  }

  // Finds a control's top-level item through the catalogue entry that its item data points to. The
  // entry is set only on success. A miss records a failure but doesn't end the test, so callers
  // assert the returned item before they use the entry.
  HTREEITEM ItemOf(const CLSID& clsid, ControlEntry** entry) {
    for (HTREEITEM item : ChildItems(window_.Tree(), TVI_ROOT)) {
      auto* found = reinterpret_cast<ControlEntry*>(ItemData(window_.Tree(), item));
      if (found && IsEqualCLSID(found->clsid, clsid)) {
        *entry = found;
        return item;
      }
    }
    ADD_FAILURE() << "control not in the catalogue";
    return nullptr;
  }

  // The default list is fetched at each call that leaves the argument out; passing nullptr
  // explicitly is a different case, that of an absent list.
  void Probe(HTREEITEM item, ControlEntry* entry, const InterfaceEntry* list = RegisteredInterfaces()) {
    ProbeInterfaces(window_.Window(), item, entry, list);
  }

  HWND Tree() const { return window_.Tree(); }

  UpperPaneWindow window_;
  int count_ = 0;
};

TEST_F(ProbeInterfacesTest, GalleryShowsTheInterfacesItAnswersSortedByName) {
  ControlEntry* entry = nullptr;
  HTREEITEM item = ItemOf(CLSID_GalleryControl, &entry);
  ASSERT_TRUE(item);
  Probe(item, entry);

  std::vector<std::string> expected = {"DGalleryInfo",   "IDispatch",         "IGalleryCanvas", "IGalleryCanvasEx",
                                       "IGalleryShapes", "IProvideClassInfo", "IUnknown"};
  EXPECT_EQ(ChildTexts(Tree(), item), expected);

  // Each child carries its node of the probed list; the list keeps the registry's order.
  std::vector<const InterfaceEntry*> nodes = ProbedNodes(*entry);
  // Besides comparing the counts, this stops the test before nodes.back() could be called on an
  // empty vector.
  ASSERT_EQ(nodes.size(), expected.size());
  for (size_t i = 0; i < nodes.size(); ++i) {
    EXPECT_EQ(nodes[i]->tag, TAG_PROBED_INTERFACE);
    if (i > 0) {
      // Positions must rise strictly, which rules out a repeated interface as well as a changed
      // order.
      EXPECT_LT(ListPosition(nodes[i - 1]->iid), ListPosition(nodes[i]->iid));
    }
  }
  const InterfaceEntry* terminator = nodes.back()->next;
  EXPECT_EQ(terminator->next, nullptr);
  EXPECT_EQ(terminator->name, nullptr);
  // The child's data must be the address of a node in this entry's own list; an equal copy would
  // not pass. The tag keeps such a node apart from a catalogue entry, which the top-level items
  // carry in the same field.
  for (HTREEITEM child : ChildItems(Tree(), item)) {
    auto* node = reinterpret_cast<const InterfaceEntry*>(ItemData(Tree(), child));
    ASSERT_NE(std::find(nodes.begin(), nodes.end(), node), nodes.end());
    EXPECT_EQ(ItemText(Tree(), child), node->name);
    EXPECT_FALSE(IsCatalogueEntry(node));
    EXPECT_TRUE(ChildItems(Tree(), child).empty());
  }
}

TEST_F(ProbeInterfacesTest, TheTreesOwnExpansionProbesOnceAndKeepsTheChildren) {
  // The tree view sends its expanding notice for a collapse too, so the action is checked before
  // probing. The notice brings both the item and its data, which is the catalogue entry.
  window_.OnExpanding([this](const NMTREEVIEWA& notice) {
    if (notice.action == TVE_EXPAND)
      Probe(notice.itemNew.hItem, reinterpret_cast<ControlEntry*>(notice.itemNew.lParam));
  });
  ControlEntry* entry = nullptr;
  HTREEITEM item = ItemOf(CLSID_QueryRecorder, &entry);
  ASSERT_TRUE(item);

  TreeView_Expand(Tree(), item, TVE_EXPAND);
  // Looked up only after the expansion, because a null result is taken as the sign that no
  // recorder was made.
  auto instances = RecorderFunction<RecordedInstanceCountFn>("RecordedInstanceCount");
  ASSERT_NE(instances, nullptr) << "the expansion made no instance";
  int made = instances();
  const InterfaceEntry* probed = entry->probedInterfaces;
  ASSERT_NE(probed, nullptr);
  std::vector<HTREEITEM> children = ChildItems(Tree(), item);
  EXPECT_EQ(children.size(), 3u);

  TreeView_Expand(Tree(), item, TVE_COLLAPSE);
  TreeView_Expand(Tree(), item, TVE_EXPAND);
  // A tree view sends no further expanding notice when code expands an item that was expanded once
  // before. The direct call therefore makes sure that a second probe really is tried.
  Probe(item, entry);  // and once more directly
  EXPECT_EQ(instances(), made) << "a second expansion made a new instance";
  EXPECT_EQ(entry->probedInterfaces, probed);
  // The handles are compared, not just the texts, so deleting the children and inserting the same
  // ones again would fail.
  EXPECT_EQ(ChildItems(Tree(), item), children);
}

TEST_F(ProbeInterfacesTest, RecorderIsAskedForEveryNamedInterfaceInListOrderOnly) {
  ControlEntry* entry = nullptr;
  HTREEITEM item = ItemOf(CLSID_QueryRecorder, &entry);
  ASSERT_TRUE(item);
  Probe(item, entry);

  auto count = RecorderFunction<RecordedQueryCountFn>("RecordedQueryCount");
  auto query = RecorderFunction<RecordedQueryFn>("RecordedQuery");
  ASSERT_TRUE(count && query) << "the probe made no instance";
  std::vector<GUID> asked(count());
  for (int i = 0; i < count(); ++i) ASSERT_TRUE(query(i, &asked[i]));

  std::vector<GUID> listed;
  for (const InterfaceEntry* p = RegisteredInterfaces(); p->next; p = p->next) listed.push_back(p->iid);
  // The probe's questions are the last ones the instance heard: the list, in order, once each.
  ASSERT_GE(asked.size(), listed.size());
  // The instance may have heard other questions first, so the comparison is aligned at the end.
  // With 13 asked and 10 listed, i = 0 reads asked[3] and i = 9 reads asked[12]. The size check
  // above keeps this unsigned subtraction from wrapping.
  for (size_t i = 0; i < listed.size(); ++i)
    ASSERT_TRUE(IsEqualGUID(asked[asked.size() - listed.size() + i], listed[i])) << i;
  // This goes over all the questions, including those before the aligned part.
  for (const GUID& iid : asked) {
    EXPECT_FALSE(IsEqualGUID(iid, IID_IDemoUnnamed)) << "asked for the key without a default value";
    EXPECT_FALSE(IsEqualGUID(iid, IID_IDemoBlank)) << "asked for the key with an empty name";
  }

  // Both interfaces of the one name were asked for and are shown.
  EXPECT_EQ(ChildTexts(Tree(), item), (std::vector<std::string>{"IDemoTwin", "IDemoTwin", "IUnknown"}));
  // The two twins have the same text in the tree, so only the IIDs of the nodes can show that both
  // are there.
  std::vector<const InterfaceEntry*> nodes = ProbedNodes(*entry);
  auto shown = [&](const GUID& iid) {
    return std::any_of(nodes.begin(), nodes.end(), [&](const InterfaceEntry* n) { return IsEqualGUID(n->iid, iid); });
  };
  EXPECT_TRUE(shown(IID_IDemoTwinFirst));
  EXPECT_TRUE(shown(IID_IDemoTwinSecond));
  EXPECT_FALSE(shown(IID_IDemoUnnamed));
  EXPECT_FALSE(shown(IID_IDemoBlank));
}

// Without a tree: the probed list alone, in the registry's order.
TEST(ProbeClass, ListsTheAnsweredInterfacesInListOrderOrNothingWithoutAnInstance) {
  InterfaceEntry* probed = ProbeClass(CLSID_GalleryControl, RegisteredInterfaces());
  ASSERT_NE(probed, nullptr);
  std::vector<std::string> names;
  size_t previous = 0;
  for (const InterfaceEntry* p = probed; p->next; p = p->next) {
    names.push_back(p->name);
    EXPECT_EQ(p->tag, TAG_PROBED_INTERFACE);
    size_t at = ListPosition(p->iid);
    // The first node is exempt because previous starts at 0, and an interface at position 0 would
    // not be greater than that.
    EXPECT_TRUE(names.size() == 1 || at > previous) << p->name;
    previous = at;
  }
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"DGalleryInfo", "IDispatch", "IGalleryCanvas", "IGalleryCanvasEx",
                                             "IGalleryShapes", "IProvideClassInfo", "IUnknown"}));

  // Without an instance the result is null, not a list that holds only a terminator.
  EXPECT_EQ(ProbeClass(CLSID_BrokenDemo, RegisteredInterfaces()), nullptr);
}

// A failed creation says why, as the platform answered it; a made one leaves S_OK.
TEST(ProbeClass, SaysWhyNoInstanceWasMade) {
  const CLSID unregistered = {0x7e57c1a5, 0x0bad, 0x4c1a, {0x9e, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}};
  const struct {
    const CLSID& clsid;
    bool made;
  } cases[] = {{CLSID_GalleryControl, true}, {CLSID_BrokenDemo, false}, {unregistered, false}};
  for (const auto& c : cases) {
    HRESULT why = E_UNEXPECTED;
    const bool made = ProbeClass(c.clsid, RegisteredInterfaces(), &why) != nullptr;
    EXPECT_EQ(made, c.made);
    if (c.made) EXPECT_EQ(why, S_OK);
    else EXPECT_TRUE(FAILED(why)) << std::hex << why;
  }
  HRESULT why = S_OK;
  ProbeClass(unregistered, RegisteredInterfaces(), &why);
  EXPECT_EQ(why, REGDB_E_CLASSNOTREG);
}

TEST_F(ProbeInterfacesTest, AClassThatCannotBeCreatedLosesItsPlaceholderOnly) {
  ControlEntry* entry = nullptr;
  HTREEITEM item = ItemOf(CLSID_BrokenDemo, &entry);
  ASSERT_TRUE(item);
  // Before the probe the item has one placeholder child. It must go even when the class can't be
  // created, and the second probe then meets an item without children.
  ASSERT_EQ(ChildItems(Tree(), item).size(), 1u);
  Probe(item, entry);
  EXPECT_TRUE(ChildItems(Tree(), item).empty());
  EXPECT_EQ(entry->probedInterfaces, nullptr);
  Probe(item, entry);
  EXPECT_TRUE(ChildItems(Tree(), item).empty());
  EXPECT_EQ(entry->probedInterfaces, nullptr);
}

TEST_F(ProbeInterfacesTest, AnsweringNoneOfTheListGivesALoneTerminator) {
  ControlEntry* entry = nullptr;
  HTREEITEM item = ItemOf(CLSID_DemoPlain, &entry);
  ASSERT_TRUE(item);
  // Interfaces that the plain control doesn't answer.
  InterfaceEntry terminator = {};
  // The nodes are made from the last to the first, since each needs the address of its successor:
  // shapes leads to canvas, and canvas to the terminator.
  InterfaceEntry canvas = {0, IID_IGalleryCanvas, const_cast<char*>("IGalleryCanvas"), &terminator};
  InterfaceEntry shapes = {0, IID_IGalleryShapes, const_cast<char*>("IGalleryShapes"), &canvas};
  Probe(item, entry, &shapes);
  // A list with only a terminator means probed with no answer, while null means that there is no
  // probed list. The second probe below depends on this difference.
  ASSERT_NE(entry->probedInterfaces, nullptr);
  EXPECT_EQ(entry->probedInterfaces->next, nullptr);
  EXPECT_TRUE(ChildItems(Tree(), item).empty());

  const InterfaceEntry* probed = entry->probedInterfaces;
  Probe(item, entry);  // the full list now: probed before, so nothing changes
  EXPECT_EQ(entry->probedInterfaces, probed);
  EXPECT_TRUE(ChildItems(Tree(), item).empty());
}

TEST_F(ProbeInterfacesTest, AnAbsentListCountsAsEmpty) {
  ControlEntry* entry = nullptr;
  HTREEITEM item = ItemOf(CLSID_GalleryControl, &entry);
  ASSERT_TRUE(item);
  // The gallery answers seven interfaces of the full list, yet none shows here, not even IUnknown:
  // only interfaces from the given list are shown.
  Probe(item, entry, nullptr);
  ASSERT_NE(entry->probedInterfaces, nullptr);
  EXPECT_EQ(entry->probedInterfaces->next, nullptr);
  EXPECT_TRUE(ChildItems(Tree(), item).empty());
}

TEST_F(ProbeInterfacesTest, EveryControlThatCanBeCreatedShowsIUnknown) {
  int creatable = 0;
  for (HTREEITEM item : ChildItems(Tree(), TVI_ROOT)) {
    auto* entry = reinterpret_cast<ControlEntry*>(ItemData(Tree(), item));
    SCOPED_TRACE(entry->name);
    Probe(item, entry);
    std::vector<std::string> children = ChildTexts(Tree(), item);
    // A null list here stands for a class that could not be created, so the item must have lost
    // its placeholder as well.
    if (!entry->probedInterfaces) {
      EXPECT_TRUE(children.empty());
      continue;
    }
    ++creatable;
    EXPECT_NE(std::find(children.begin(), children.end(), "IUnknown"), children.end());
    EXPECT_EQ(children.size(), ProbedNodes(*entry).size());
    // Neighbours may be equal, since two interfaces can share one name, as the recorder's twins
    // do.
    for (size_t i = 1; i < children.size(); ++i) EXPECT_LE(lstrcmpiA(children[i - 1].c_str(), children[i].c_str()), 0);
  }
  // The gallery, the plain control, the recorder and the platform's script control.
  EXPECT_GE(creatable, 4);
}

}  // namespace
