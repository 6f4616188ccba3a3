// Block storage of array values, the flag array and the text store of string arrays.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "zel/section/value_store.h"
#include "zel/structure/string_array_value.h"

using namespace CacheUtilCore;

namespace {

// x is reset for each element, so a get that writes nothing shows up as 0 in the text.
std::string listOf(TemplateArrayValue<int>& v) {
    std::string out;
    for (unsigned i = 0; i < v.size(); ++i) {
        int x = 0;
        v.get(i, x);
        if (i) out += ",";
        out += std::to_string(x);
    }
    return out;
}

void fill(TemplateArrayValue<int>& v, std::initializer_list<int> values) {
    for (int x : values) v.push(x);
}

TEST(BlockVector, PushGrowsThroughFirstBlockSizes) {
    TemplateArrayValue<unsigned char> v;
    std::vector<unsigned> capacities;
    for (unsigned i = 0; i < 2000; ++i) {
        v.push(static_cast<unsigned char>(i));
        // The capacity is noted after each push but stored when it differs from the last one
        // noted, so 2000 pushes leave one entry per growth step. The expected list means that room
        // for 1 element becomes 64, then 1024, then 2048.
        const unsigned c = v.storage().capacity();
        if (capacities.empty() || capacities.back() != c) capacities.push_back(c);
        if (i == 1023) {
            EXPECT_EQ(2u, v.storage().blockCount());
        }
    }
    EXPECT_EQ((std::vector<unsigned>{1, 64, 1024, 2048}), capacities);
    // Reading back after the last growth proves that the earlier steps kept the elements in place.
    // The values wrap at 256, so element 300 holds 44, and the comparison needs the same cast as
    // the push.
    for (unsigned i = 0; i < 2000; ++i) {
        unsigned char x = 0;
        ASSERT_TRUE(v.get(i, x));
        ASSERT_EQ(static_cast<unsigned char>(i), x);
    }
}

TEST(BlockVector, ExtendingSetLaysOutBlocksAndFillsTheGap) {
    TemplateArrayValue<int> v;
    // The fill value has to be given before the extending set, because the gap 0 to 4999 is filled
    // during that call.
    v.initial(-1);
    EXPECT_TRUE(v.set(5000, 9, true));
    EXPECT_EQ(5001u, v.size());
    // Room comes in whole blocks: 5001 elements need five blocks of 1024, which is 5120. The block
    // table has 128 slots, more than the five in use.
    EXPECT_EQ(5120u, v.storage().capacity());
    EXPECT_EQ(5u, v.storage().blockCount());
    EXPECT_EQ(128u, v.storage().tableSlots());
    int x = 0;
    v.get(4999, x);
    EXPECT_EQ(-1, x);
    // Index 5002 lies beyond the size of 5001, and without the extend flag the set is refused.
    EXPECT_FALSE(v.set(5001 + 1, 1, false));
}

TEST(BlockVector, SetWithoutExtendOnlyInside) {
    TemplateArrayValue<int> v;
    fill(v, {1, 2, 3});
    // Index 3 equals the size, so even the place directly behind the last element counts as
    // outside here. The list read afterwards has three elements, which shows that the refused set
    // added nothing.
    EXPECT_FALSE(v.set(3, 7, false));
    EXPECT_TRUE(v.set(2, 7, false));
    EXPECT_EQ("1,2,7", listOf(v));
}

TEST(BlockVector, InsertEraseTransfer) {
    struct Case {
        const char* what;
        std::function<bool(TemplateArrayValue<int>&)> op;
        bool result;
        const char* after;
    };
    // Each operation starts from 1,2,3,4. An insert at 10 first fills places 4 to 9 with six zeros
    // and then adds its two, giving 12 elements. In a transfer the offsets say where the leading
    // elements land in a window of the given size: {0, 2} with 4 puts 1 at 0 and 2 at 2, and the
    // tail 3,4 moves up by two. Three offsets do not fit a window of 2, so that call is refused
    // and the array stays as it was.
    const Case cases[] = {
        {"insert past end fills the gap", [](auto& v) { return v.insert(10, 2, true); }, true,
         "1,2,3,4,0,0,0,0,0,0,0,0"},
        {"insert behind", [](auto& v) { return v.insert(1, 2, false); }, true, "1,2,0,0,3,4"},
        {"insert in front", [](auto& v) { return v.insert(1, 2, true); }, true, "1,0,0,2,3,4"},
        {"erase clamps", [](auto& v) { return v.erase(2, 10); }, true, "1,2"},
        {"erase past end", [](auto& v) { return v.erase(4, 1); }, false, "1,2,3,4"},
        {"transfer spreads", [](auto& v) { return v.transfer(0, {0, 2}, 4); }, true, "1,0,2,0,3,4"},
        {"transfer same size", [](auto& v) { return v.transfer(0, {0, 1}, 2); }, true, "1,2,3,4"},
        {"transfer shrinking", [](auto& v) { return v.transfer(0, {0, 1, 2}, 2); }, false, "1,2,3,4"},
    };
    for (const auto& c : cases) {
        TemplateArrayValue<int> v;
        fill(v, {1, 2, 3, 4});
        EXPECT_EQ(c.result, c.op(v)) << c.what;
        EXPECT_EQ(c.after, listOf(v)) << c.what;
    }
}

TEST(FillArray, ErasedFlagsDoNotComeBackOnExtension) {
    FillArrayValue f;
    for (int i = 0; i < 5; ++i) f.push(1);
    // After this one flag is left, and the set at 4 brings the size back to five. If the erase
    // merely lowered the size, the old flags at 1 to 3 would reappear as set.
    EXPECT_TRUE(f.erase(1, 4));
    EXPECT_EQ(1u, f.size());
    EXPECT_TRUE(f.set(4, 1, true));
    EXPECT_TRUE(f.isSet(0));
    for (unsigned i = 1; i < 4; ++i) EXPECT_FALSE(f.isSet(i)) << i;
    EXPECT_TRUE(f.isSet(4));
}

std::string textsOf(const StringArrayValue& v) {
    std::string out;
    for (unsigned i = 0; i < v.size(); ++i) {
        // A slot without text prints as "-". The pointer starts as null for each slot, so a get
        // that writes nothing prints the same way.
        char* t = nullptr;
        v.get(i, &t);
        if (i) out += ",";
        out += t ? t : "-";
    }
    return out;
}

void abc(StringArrayValue& v) {
    v.push("a");
    v.push("b");
    v.push("c");
}

TEST(StringArrayValue, SetAppendsOrExtends) {
    StringArrayValue v;
    // On an empty store index 2 would leave a gap, so it needs the extend flag. Index 0 equals the
    // size and is taken as an append even without the flag, unlike in the int array above.
    EXPECT_FALSE(v.set(2, "t", false));
    EXPECT_TRUE(v.set(0, "t", false));
    EXPECT_TRUE(v.set(2, "u", true));
    EXPECT_EQ("t,-,u", textsOf(v));
    EXPECT_TRUE(v.set(2, nullptr, false));
    // The pointer starts with a value that is not null, so the check below proves that a failed
    // get writes null to it.
    char* out = reinterpret_cast<char*>(1);
    EXPECT_FALSE(v.get(2, &out));
    EXPECT_EQ(nullptr, out);
    const char* keep = "keep";
    EXPECT_TRUE(v.set(0, keep, false));
    v.get(0, &out);
    EXPECT_NE(keep, out);  // the store keeps its own copy
}

TEST(StringArrayValue, InsertEraseTransfer) {
    struct Case {
        const char* what;
        std::function<bool(StringArrayValue&)> op;
        bool result;
        const char* after;
    };
    // Each operation starts from a,b,c. Unlike the int array, this store refuses an insert beyond
    // its end: position 3 appends, position 4 fails. An erase cuts its count at the end, but its
    // start must lie inside the three texts.
    const Case cases[] = {
        {"behind", [](auto& v) { return v.insert(1, 2, false); }, true, "a,b,-,-,c"},
        {"in front", [](auto& v) { return v.insert(1, 2, true); }, true, "a,-,-,b,c"},
        {"append", [](auto& v) { return v.insert(3, 1, true); }, true, "a,b,c,-"},
        {"beyond", [](auto& v) { return v.insert(4, 1, true); }, false, "a,b,c"},
        {"erase clamps", [](auto& v) { return v.erase(1, 10); }, true, "a"},
        {"erase beyond", [](auto& v) { return v.erase(3, 1); }, false, "a,b,c"},
        {"transfer", [](auto& v) { return v.transfer(0, {0, 2}, 4); }, true, "a,-,b,-,c"},
    };
    for (const auto& c : cases) {
        StringArrayValue v;
        abc(v);
        EXPECT_EQ(c.result, c.op(v)) << c.what;
        EXPECT_EQ(c.after, textsOf(v)) << c.what;
    }
    StringArrayValue empty;
    // Position 0 is accepted on an empty store although there is no element to insert behind,
    // while position 1 is refused. Erasing nothing at 0 succeeds as well.
    EXPECT_TRUE(empty.insert(0, 2, false));
    EXPECT_EQ(2u, empty.size());
    StringArrayValue empty2;
    EXPECT_FALSE(empty2.insert(1, 2, false));
    EXPECT_TRUE(empty2.erase(0, 0));
}

// Texts laid side by side in blocks, texts given over others in allocations of their own, and
// both let go by erasures, transfers and clears: the store reads as a plain list of strings does,
// round after round of the same store (each clear keeps a block for the next).
TEST(StringArrayValue, TextsReadAsGivenThroughBlocksOverwritesAndClears) {
    StringArrayValue v;
    for (int round = 0; round < 3; ++round) {
        std::vector<std::string> model;
        // The number at the end tells texts of equal length and letter apart. In round 0, 14 gives
        // 5000 letters and then "14", while 45 gives six times "t" and then "45". The lambda reads
        // round by reference, so the texts differ from round to round.
        const auto text = [&](int i) {
            // Lengths from 1 to past a block's size, so that texts cross and overflow blocks.
            return std::string(static_cast<std::size_t>(i % 7 == 0 ? 5000 + round : 1 + i % 40), 'a' + (i + round) % 26) +
                   std::to_string(i);
        };
        for (int i = 0; i < 600; ++i) {
            model.push_back(text(i));
            v.push(model.back().c_str());
        }
        for (unsigned i = 0; i < 600; i += 3) {
            model[i] = text(1000 + static_cast<int>(i));
            ASSERT_TRUE(v.set(i, model[i].c_str(), false));
        }
        ASSERT_TRUE(v.erase(10, 50));
        // The erase takes a start and a count, the model a start and an end: 50 texts from 10 on
        // are places 10 to 59.
        model.erase(model.begin() + 10, model.begin() + 60);
        ASSERT_TRUE(v.transfer(0, {0, 2}, 3));  // a,b,c -> a,-,b,c
        // The model holds "-" for the slot that the transfer leaves empty, because textsOf prints
        // such a slot that way.
        model.insert(model.begin() + 1, "-");
        // Churn at one place: many more texts dropped than live ones.
        for (int k = 0; k < 2000; ++k) {
            // One erase and one insert at the same place keep the count at 551 (600 - 50 + 1), so
            // the model needs just its entry 5 replaced.
            ASSERT_TRUE(v.erase(5, 1));
            ASSERT_TRUE(v.insert(5, 1, true));
            model[5] = text(k);
            ASSERT_TRUE(v.set(5, model[5].c_str(), false));
        }
        std::string expected;
        for (std::size_t i = 0; i < model.size(); ++i) expected += (i ? "," : "") + model[i];
        EXPECT_EQ(expected, textsOf(v)) << "round " << round;
        v.clear();
        EXPECT_EQ(0u, v.size());
    }
}

}  // namespace
