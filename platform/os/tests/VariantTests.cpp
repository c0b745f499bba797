/*
 * Pins down how a Variant converts, compares and shares its value. The first cases take single
 * values through the conversions, where what cannot be read exactly enough throws VariantError.
 * The next ones cover reference slots, whose copies share one value, and arrays, whose index
 * bounds are part of the value. The last ones rest on CompareVariants: the smallest and largest of
 * a list depend on its ordering, including how ties and unordered values are treated.
 */
#include "platform/os/Variant.h"

#include <gtest/gtest.h>
#include <cmath>
#include <limits>

TEST(Variant, ConversionsFollowThePlatformRules)
{
    EXPECT_EQ(Variant(true).toInt32(), -1);
    EXPECT_EQ(Variant(2.5).toInt32(), 2); // half to even
    EXPECT_EQ(Variant(3.5).toInt32(), 4);
    EXPECT_EQ(Variant(" 12.5 ").toDouble(), 12.5);
    EXPECT_EQ(Variant("true").toBool(), true);
    EXPECT_EQ(Variant(0.1).toString(), "0.1");
    EXPECT_EQ(Variant(int64_t(1) << 40).toString(), "1099511627776");
    EXPECT_EQ(Variant().toString(), "");
    EXPECT_THROW(Variant("12,5").toDouble(), VariantError); // file numbers are read strictly
    // 3e9 lies above the Int32 maximum of 2147483647, so the conversion has to throw instead of
    // wrapping round.
    EXPECT_THROW(Variant(3e9).toInt32(), VariantError);
    EXPECT_THROW(Variant(std::nan("")).toInt64(), VariantError);
    EXPECT_THROW(Variant::Null().toDouble(), VariantError);
}

TEST(Variant, DatesRoundTripThroughDays)
{
    const QDateTime t(QDate(2022, 7, 27), QTime(18, 0));
    const Variant d = Variant::FromDateTime(t);
    EXPECT_EQ(d.type(), Variant::Type::Date);
    // The whole part counts days from 30 December 1899 and the fraction is the time of day: 18:00
    // is 18/24 = 0.75.
    EXPECT_DOUBLE_EQ(d.toDouble(), 44769.75);
    EXPECT_EQ(d.toDateTime(), t);
}

TEST(Variant, ByRefSlotsAreSharedAndWrittenThrough)
{
    Variant slot = Variant::Ref(int32_t(5));
    Variant copy = slot;
    // The assignment goes through the copy but is read back through the original. It also turns an
    // Int32 into text, so a slot is not bound to its first type.
    copy.assign("changed");
    EXPECT_TRUE(slot.isByRef());
    EXPECT_EQ(slot.toString(), "changed");
    EXPECT_EQ(slot.deref(), Variant("changed"));
    Variant plain = 1.0;
    plain.assign(2.0);
    EXPECT_EQ(plain, Variant(2.0));
}

TEST(VariantArray, KeepsBoundsAndChecksIndices)
{
    VariantArray grid({{1, 2}, {-1, 3}}); // indices 1..2 by -1..1
    grid.at({2, 1}) = "corner";
    grid.at({1, -1}) = int32_t(7);
    // Two indices (1..2) by three (-1..1) make six items. The first and last item are the lowest
    // and highest corner whichever index runs faster, so these checks do not fix the storage
    // order.
    EXPECT_EQ(grid.size(), 6u);
    EXPECT_EQ(grid.bounds()[1].upper(), 1);
    EXPECT_EQ(grid.items().back(), Variant("corner"));
    EXPECT_EQ(grid.items().front(), Variant(int32_t(7)));
    EXPECT_THROW(grid.at({3, 0}), VariantError);
    // One index for a two-dimensional array is refused, just like an index out of bounds.
    EXPECT_THROW(grid.at({1}), VariantError);

    const Variant a = VariantArray::FromList({1.0, "x"}, 1);
    Variant b = a;
    EXPECT_EQ(a, b);
    EXPECT_EQ(a.toArray().at(2), Variant("x"));
    EXPECT_NE(a, Variant(VariantArray::FromList({1.0, "x"}, 0))); // other bounds
}

TEST(CompareVariants, OrdersMixedValues)
{
    struct Row {
        const char* name;
        Variant a, b;
        std::partial_ordering expected;
    } rows[] = {
        {"int and double", int32_t(2), 2.5, std::partial_ordering::less},
        {"bool true is -1", true, int32_t(0), std::partial_ordering::less},
        {"texts case-sensitive", "B", "a", std::partial_ordering::less},
        {"text against number", "10", int32_t(9), std::partial_ordering::greater},
        {"empty below all", Variant(), int32_t(-5), std::partial_ordering::less},
        {"empty equals empty", Variant(), Variant(), std::partial_ordering::equivalent},
        {"null unordered", Variant::Null(), int32_t(1), std::partial_ordering::unordered},
        {"big int64 exact", int64_t(9007199254740993), int64_t(9007199254740992), std::partial_ordering::greater},
        {"through a slot", Variant::Ref(3.0), int32_t(3), std::partial_ordering::equivalent},
    };
    // Two rows depend on how the comparison is made. As text "10" would sort before "9", so the
    // text must be read as a number. The two large integers are 2^53 + 1 and 2^53, which would
    // become equal if converted to double.
    for (const Row& r : rows)
        EXPECT_EQ(CompareVariants(r.a, r.b), r.expected) << r.name;
    EXPECT_THROW(CompareVariants("abc", 1.0), VariantError);
    EXPECT_THROW(CompareVariants(VariantArray::FromList({}), 1.0), VariantError);
}

TEST(MinMaxOfVariants, KeepTheFirstOfEqualValues)
{
    // 2 (Int32) and 2.0 (Double) are equal: the earlier one stays.
    const Variant min = MinOfVariants({int32_t(5), int32_t(2), 2.0, int32_t(3)});
    EXPECT_EQ(min.type(), Variant::Type::Int32);
    EXPECT_EQ(min.toInt32(), 2);
    const Variant max = MaxOfVariants({int32_t(5), 5.0, int32_t(1)});
    EXPECT_EQ(max.type(), Variant::Type::Int32);
    // Capitals sort before small letters, so "Zebra" is the smallest here and "pear" the largest.
    EXPECT_EQ(MaxOfVariants({"apple", "pear", "Zebra"}), Variant("pear"));
    // Null compares with nothing, so it neither replaces nor is replaced.
    EXPECT_TRUE(MinOfVariants({Variant::Null(), int32_t(1)}).isNull());
    EXPECT_EQ(MinOfVariants({int32_t(1), Variant::Null(), int32_t(0)}), Variant(int32_t(0)));
    EXPECT_THROW(MinOfVariants({}), std::invalid_argument);
}

TEST(MinMaxOfFloats, AnswerADouble)
{
    const Variant min = MinOfFloats({3.5, -1.25, 7});
    EXPECT_EQ(min.type(), Variant::Type::Double);
    EXPECT_EQ(min.toDouble(), -1.25);
    EXPECT_EQ(MaxOfFloats({3.5, -1.25, 7}).toDouble(), 7.0);
    // NaN is never strictly smaller or larger, so a leading NaN stays and a later one is skipped.
    EXPECT_TRUE(std::isnan(MaxOfFloats({std::nan(""), 1.0}).toDouble()));
    EXPECT_EQ(MaxOfFloats({1.0, std::nan(""), 2.0}).toDouble(), 2.0);
    EXPECT_THROW(MaxOfFloats({}), std::invalid_argument);
}
