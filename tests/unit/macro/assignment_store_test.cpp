/*
 * Tests AssignmentStore, which reads and writes the record.xml assignment list. Load reads a file,
 * and the store keeps the path even when the load fails. Save and Serialize write the list back.
 * Put, Remove and Clear change the list, and only some of them save. Entries hands out a whole
 * published list that readers index through a pointer-like handle, and the last test checks that a
 * reader never sees one that is half built.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "macro/assignment_store.h"
#include "support/scratch_dir.h"

namespace tavelin {
namespace {

using test_support::DataFile;
using test_support::ReadBytes;
using test_support::ScratchDir;
using test_support::WriteBytes;

// Sets `repeat` to the item count on purpose. The concurrent test checks items.size() == repeat on
// every list it reads. Item codes count up from 0x70004, so Assignment(4, "x", 3) gets 0x70004,
// 0x70005 and 0x70006.
KeyAssignment Assignment(int32_t code, std::string group, int items = 1) {
    KeyAssignment a;
    a.code = code;
    a.type = 1;
    a.play = 1;
    a.repeat = items;
    a.name = "key " + std::to_string(code);
    a.group = std::move(group);
    for (int i = 0; i < items; ++i) a.items.push_back({static_cast<uint32_t>(0x70004 + i), 1, 0, "A"});
    return a;
}

// Takes the codes, in order, from a single snapshot of the list, so the order checks see one
// consistent list.
std::vector<int32_t> Codes(const AssignmentStore& store) {
    std::vector<int32_t> codes;
    for (const KeyAssignment& a : *store.Entries()) codes.push_back(a.code);
    return codes;
}

// The sample file has to come back unchanged byte for byte. Its second entry's group holds '&' and
// '<' so that escaping is covered, and its third entry holds a code above INT32_MAX with no items.
TEST(AssignmentStoreTest, ReadsTheFileAndWritesItBackByteForByte) {
    ScratchDir dir;
    std::string original = ReadBytes(DataFile("record/record_sample.xml"));
    WriteBytes(dir / "record.xml", original);
    AssignmentStore store;
    ASSERT_TRUE(store.Load(dir / "record.xml")) << store.LastError();
    auto list = store.Entries();
    ASSERT_EQ(list->size(), 3u);
    const KeyAssignment& first = (*list)[0];
    EXPECT_EQ(first.code, 0x70004);
    EXPECT_EQ(first.play, 1);
    EXPECT_EQ(first.type, 1);
    EXPECT_EQ(first.repeat, 1);
    EXPECT_EQ(first.name, "A");
    EXPECT_EQ(first.group, "B");
    EXPECT_EQ(first.items, (std::vector<MacroItem>{{0x70005, 1, 0, "B"}}));
    EXPECT_EQ((*list)[1].repeat, -1);
    EXPECT_EQ((*list)[1].group, "Copy & <paste> \xE5\xAE\x8F");
    EXPECT_EQ((*list)[1].items.back().delay, 0xFFFFFFFFu);
    EXPECT_EQ((*list)[2].code, static_cast<int32_t>(0xFF000001u));  // written as it was stored
    EXPECT_EQ((*list)[2].play, -1);
    EXPECT_TRUE((*list)[2].items.empty());

    ASSERT_TRUE(store.Save()) << store.LastError();
    EXPECT_EQ(ReadBytes(dir / "record.xml"), original);
}

// Codes are read as hexadecimal with or without "0x", and an element with no attributes reads as a
// default KeyAssignment.
TEST(AssignmentStoreTest, ReadingRulesForCodesAndNumbers) {
    AssignmentStore store;
    ASSERT_TRUE(store.Load(DataFile("record/record_reading_rules.xml")));
    auto list = store.Entries();
    ASSERT_EQ(list->size(), 4u);  // every top-level element is an assignment
    const KeyAssignment& a = (*list)[0];
    EXPECT_EQ(a.code, 0x70004);  // "0x70004" and "70004" are the same key
    EXPECT_EQ(a.play, -1);
    EXPECT_EQ(a.type, -1);
    EXPECT_EQ(a.repeat, -1);
    EXPECT_EQ(a.name, "A");
    EXPECT_EQ(a.group, "");
    ASSERT_EQ(a.items.size(), 2u);
    EXPECT_EQ(a.items[0], (MacroItem{0x700E0, 0xFFFFFFFFu, 0xFFFFFFFFu, "x"}));
    EXPECT_EQ(a.items[1].code, 0x7FFFFFFFu);  // beyond 32 bits: held
    EXPECT_EQ(a.items[1].delay, 0u);
    EXPECT_EQ((*list)[1].code, 0);
    EXPECT_EQ((*list)[1].play, 12);
    EXPECT_EQ((*list)[1].repeat, 7);
    EXPECT_EQ((*list)[2].code, -1);
    EXPECT_EQ((*list)[2].play, INT32_MAX);
    EXPECT_EQ((*list)[3], KeyAssignment{});
}

// If a single root element wraps the records, it becomes one assignment with code 0, and the inner
// records become its items.
TEST(AssignmentStoreTest, ARootElementReadsAsOneAssignmentHoldingTheRecordsAsItems) {
    AssignmentStore store;
    ASSERT_TRUE(store.Load(DataFile("record/record_wrapped_in_root.xml")));
    auto list = store.Entries();
    ASSERT_EQ(list->size(), 1u);
    EXPECT_EQ((*list)[0].code, 0);
    ASSERT_EQ((*list)[0].items.size(), 2u);
    EXPECT_EQ((*list)[0].items[1].code, 0x70005u);
}

// The store is first filled from the sample, so after the malformed load fails it still holds 3
// entries. The error text names the file. A missing file also fails, but Path moves to it, and
// that is where the next Save writes.
TEST(AssignmentStoreTest, MissingOrMalformedFileChangesNothingButThePath) {
    ScratchDir dir;
    AssignmentStore store;
    ASSERT_TRUE(store.Load(DataFile("record/record_sample.xml")));
    WriteBytes(dir / "record.xml", "<record code=\"70004\"><item></record>");
    EXPECT_FALSE(store.Load(dir / "record.xml"));
    EXPECT_NE(store.LastError().find("record.xml"), std::string::npos) << store.LastError();
    EXPECT_EQ(store.Count(), 3u);
    EXPECT_FALSE(store.Load(dir / "missing.xml"));
    EXPECT_EQ(store.Path(), dir / "missing.xml");
    EXPECT_EQ(store.Count(), 3u);
    // The first save creates the file.
    ASSERT_TRUE(store.Save());
    EXPECT_TRUE(std::filesystem::exists(dir / "missing.xml"));
}

// Each Put of a new code appends the entry and saves, so after three puts the file equals
// Serialize().
TEST(AssignmentStoreTest, PutReplacesInPlaceOrAppendsAndSaves) {
    ScratchDir dir;
    AssignmentStore store;
    store.Load(dir / "record.xml");
    ASSERT_TRUE(store.Put(Assignment(0x70004, "first")));
    ASSERT_TRUE(store.Put(Assignment(0x70005, "second")));
    ASSERT_TRUE(store.Put(Assignment(0x70006, "third")));
    EXPECT_EQ(ReadBytes(dir / "record.xml"), store.Serialize());

    // Replacing keeps the position and does not save; the caller saves.
    std::string before = ReadBytes(dir / "record.xml");
    // Code 0x70005 is already there, so this Put replaces the entry at index 1 instead of
    // appending one.
    ASSERT_TRUE(store.Put(Assignment(0x70005, "replaced", 3)));
    EXPECT_EQ(Codes(store), (std::vector<int32_t>{0x70004, 0x70005, 0x70006}));
    KeyAssignment found;
    ASSERT_TRUE(store.Find(0x70005, found));
    EXPECT_EQ(found, Assignment(0x70005, "replaced", 3));
    EXPECT_EQ(ReadBytes(dir / "record.xml"), before);
    ASSERT_TRUE(store.Save());

    // Loading into a fresh store shows that the explicit Save wrote the replaced entry.
    AssignmentStore reread;
    ASSERT_TRUE(reread.Load(dir / "record.xml"));
    EXPECT_EQ(*reread.Entries(), *store.Entries());
}

// The file holds code 4 twice. Load keeps both, and Remove takes out only the first one, with
// group "one". The file on disk stays as it was until the caller saves.
TEST(AssignmentStoreTest, RemoveActsOnTheFirstEntryAndDoesNotSave) {
    ScratchDir dir;
    WriteBytes(dir / "record.xml",
               "<record code=\"4\" group=\"one\"/><record code=\"5\"/><record code=\"4\" group=\"two\"/>");
    AssignmentStore store;
    ASSERT_TRUE(store.Load(dir / "record.xml"));
    EXPECT_EQ(store.ForEachWithCode(4, [](const KeyAssignment&) {}), 2u);  // duplicates are kept
    std::string before = ReadBytes(dir / "record.xml");
    // Removing a code that is not in the list returns false and changes nothing.
    EXPECT_FALSE(store.Remove(6));
    ASSERT_TRUE(store.Remove(4));
    EXPECT_EQ(ReadBytes(dir / "record.xml"), before);
    ASSERT_EQ(Codes(store), (std::vector<int32_t>{5, 4}));
    EXPECT_EQ((*store.Entries())[1].group, "two");
    KeyAssignment found;
    EXPECT_FALSE(store.Find(6, found));
}

TEST(AssignmentStoreTest, ClearWritesOnlyTheDeclaration) {
    ScratchDir dir;
    AssignmentStore store;
    ASSERT_TRUE(store.Load(DataFile("record/record_sample.xml")));
    // This load fails because the file is missing, but it switches Path to the scratch folder. The
    // sample entries stay, and Clear is what empties them.
    store.Load(dir / "record.xml");
    ASSERT_TRUE(store.Clear());
    EXPECT_EQ(store.Count(), 0u);
    EXPECT_EQ(ReadBytes(dir / "record.xml"), "<?xml version=\"1.0\"?>\n");
    // ... which reads back as no assignments.
    ASSERT_TRUE(store.Put(Assignment(4, "x")));
    ASSERT_TRUE(store.Clear());
    // Filling `reread` from the sample first means a count of 0 afterwards proves that the
    // declaration-only file really replaced the content.
    AssignmentStore reread;
    ASSERT_TRUE(reread.Load(DataFile("record/record_sample.xml")));
    EXPECT_TRUE(reread.Load(dir / "record.xml")) << reread.LastError();
    EXPECT_EQ(reread.Count(), 0u);
}

// One thread keeps reading snapshots while this thread keeps changing the list. Every assertion in
// the reader holds only if each published list is whole.
TEST(AssignmentStoreTest, ReadersSeeOnlyCompleteListsWhileTheListChanges) {
    // No path: the saves fail at once, which keeps the loop about the list and not the disk.
    AssignmentStore store;
    std::atomic<bool> stop{false};
    std::atomic<long> checked{0};
    std::thread reader([&] {
        do {
            auto list = store.Entries();
            // Every list that is ever published holds codes 1..n in order, each with
            // `repeat` items; a half-made list would break one of these.
            for (size_t i = 0; i < list->size(); ++i) {
                const KeyAssignment& a = (*list)[i];
                ASSERT_EQ(a.code, static_cast<int32_t>(i + 1));
                ASSERT_EQ(a.items.size(), static_cast<size_t>(a.repeat));
            }
            store.ForEachWithCode(1, [](const KeyAssignment& a) { ASSERT_EQ(a.code, 1); });
            checked.fetch_add(1);
        } while (!stop.load());
    });
    while (checked.load() == 0) std::this_thread::yield();  // the reader is running
    for (int round = 0; round < 200; ++round) {
        // When (round + code) % 5 is 0 the entry has no items and repeat is 0, which still meets
        // the reader's check. Codes that are already present are replaced in place, and a missing
        // 8 is appended after 1..7, so the codes stay 1..n in order.
        for (int code = 1; code <= 8; ++code) store.Put(Assignment(code, "g", (round + code) % 5));
        // Replaces the last entry in place while the reader may be walking the list.
        store.Put(Assignment(8, "replaced", round % 7));
        store.Remove(8);
        // Clearing every tenth round lets the reader also see an empty list, and then lists that
        // grow again from code 1.
        if (round % 10 == 0) store.Clear();
    }
    stop.store(true);
    reader.join();
    EXPECT_GT(checked.load(), 0);
}

}  // namespace
}  // namespace tavelin
