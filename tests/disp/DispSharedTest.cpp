// Record tables, properties and the status word of the shared data.
#include "DispFixture.h"

// Checks the record tables, the property array and the status word, which live in one shared data
// block. Records of a kind form one contiguous run in a common area, and new records go at its
// end, so the order of allocation decides which table can still grow. Refused calls return null or
// leave the output alone, and put the reason in the status word, which the tests clear before the
// next case.
class DispShared : public DispFixture {};

TEST_F(DispShared, TablesAreContiguousRunsAppendedInIndexOrder) {
    auto* a0 = static_cast<MUINT8*>(LL_AllocRecord(&ctx_, 8, 0, 52));
    auto* a1 = static_cast<MUINT8*>(LL_AllocRecord(&ctx_, 8, 1, 52));
    auto* b0 = static_cast<MUINT8*>(LL_AllocRecord(&ctx_, 9, 0, 4));
    ASSERT_EQ(Status(), 0u);
    EXPECT_EQ(a0, area_.data());
    EXPECT_EQ(a1, a0 + 52);
    // Two records of 52 bytes end at offset 104.
    EXPECT_EQ(b0, a0 + 104);  // the second table begins right behind the first
    for (int i = 0; i < 52; ++i) EXPECT_EQ(a1[i], 0) << "records are zeroed";
    EXPECT_EQ(LL_GetTableCount(&ctx_, 8), 2u);
    EXPECT_EQ(LL_GetRecord(&ctx_, 8, 1, 52), a1);
    EXPECT_EQ(LL_GetTableCount(&ctx_, 5), 0u);
}

TEST_F(DispShared, RefusesRecordsThatWouldBreakATable) {
    struct Case {
        const char* what;
        MUINT32 kind, index, size, code;
    };
    // Table 8 holds records 0 and 1 (52 bytes), then table 9 record 0.
    const Case cases[] = {
        {"first record not index 0", 5, 1, 24, DISP_ERR_RECORD_INDEX},
        {"index not the next one", 8, 5, 52, DISP_ERR_RECORD_INDEX},
        {"index already allocated", 8, 1, 52, DISP_ERR_RECORD_INDEX},
        {"size differs from the table's", 9, 1, 8, DISP_ERR_BAD_ARGUMENT},
        {"another table appended since", 8, 2, 52, DISP_ERR_RECORD_INDEX},
        {"kind out of range", 28, 0, 4, DISP_ERR_BAD_ARGUMENT},
    };
    // The order matters for the cases: table 9 now occupies the bytes behind table 8, so a record
    // 2 of table 8 could not be contiguous with the others.
    LL_AllocRecord(&ctx_, 8, 0, 52);
    LL_AllocRecord(&ctx_, 8, 1, 52);
    LL_AllocRecord(&ctx_, 9, 0, 4);
    // Kept to prove that a refused request takes no space from the area.
    const MUINT32 uiInUse = shared_->uiAreaInUse;
    for (const Case& c : cases) {
        LL_ClearStatus(&ctx_);
        EXPECT_EQ(LL_AllocRecord(&ctx_, c.kind, c.index, c.size), nullptr) << c.what;
        EXPECT_EQ(Status(), c.code) << c.what;
        EXPECT_EQ(shared_->uiAreaInUse, uiInUse) << c.what;
    }
    EXPECT_EQ(LL_GetTableCount(&ctx_, 8), 2u);
    EXPECT_EQ(LL_GetTableCount(&ctx_, 9), 1u);
}

TEST_F(DispShared, AreaFullWhenTheRecordWouldReachTheCapacity) {
    LL_ResetTables(&ctx_, 136);
    // The second record would end exactly at 136, and the limit is exclusive, so the last byte of
    // the capacity stays unused.
    ASSERT_NE(LL_AllocRecord(&ctx_, 1, 0, 68), nullptr);
    EXPECT_EQ(LL_AllocRecord(&ctx_, 1, 1, 68), nullptr) << "68 + 68 equals the capacity";
    EXPECT_EQ(Status(), DISP_ERR_AREA_FULL);
    EXPECT_EQ(LL_GetTableCount(&ctx_, 1), 1u);
}

TEST_F(DispShared, GetRecordChecksIndexAndSize) {
    LL_AllocRecord(&ctx_, 3, 0, 84);
    EXPECT_EQ(LL_GetRecord(&ctx_, 3, 1, 84), nullptr);
    EXPECT_EQ(Status(), DISP_ERR_RECORD_INDEX);
    LL_ClearStatus(&ctx_);
    // The record exists, but its table was made with 84-byte records, and the size has to match
    // exactly.
    EXPECT_EQ(LL_GetRecord(&ctx_, 3, 0, 68), nullptr) << "reading with another record size";
    EXPECT_EQ(Status(), DISP_ERR_BAD_ARGUMENT);
}

TEST_F(DispShared, PropertiesAreBoundedAndNullChecked) {
    // 18 is the last valid property index; 19 is refused for reading and writing alike.
    LL_SetProperty(&ctx_, 18, 7);
    MUINT32 v = 0;
    LL_GetProperty(&ctx_, 18, &v);
    EXPECT_EQ(v, 7u);
    EXPECT_EQ(Status(), 0u);
    v = 99;
    LL_GetProperty(&ctx_, 19, &v);
    EXPECT_EQ(Status(), DISP_ERR_BAD_ARGUMENT);
    EXPECT_EQ(v, 99u);
    LL_ClearStatus(&ctx_);
    LL_GetProperty(&ctx_, 0, nullptr);
    EXPECT_EQ(Status(), DISP_ERR_BAD_ARGUMENT);
    LL_ClearStatus(&ctx_);
    LL_SetProperty(&ctx_, 19, 1);
    EXPECT_EQ(Status(), DISP_ERR_BAD_ARGUMENT);
}

TEST_F(DispShared, StatusWordKeepsItsOtherBitsAsSpecified) {
    // Bits 0 to 11 hold the code. The other bits are preset so that the steps below show which
    // ones each call changes.
    shared_->uiStatus = 0x80000000u | (0x5Au << 12);
    LL_SetError(&ctx_, "", "", 0, 29);
    // An error replaces only the code and leaves bit 31 as it was.
    EXPECT_EQ(Status(), 0x80000000u | (0x5Au << 12) | 29);
    LL_SetWarning(&ctx_, "", "", 0, 35);
    EXPECT_EQ(Status(), 0x40000000u | (0x5Au << 12) | 35) << "bit 31 cleared, bit 30 set, bits 12-29 kept";
    LL_SetError(&ctx_, "", "", 0, 14);
    EXPECT_EQ(Status(), 0x40000000u | (0x5Au << 12) | 14) << "the warning bit stays";
    EXPECT_EQ(LL_NoError(&ctx_), 0u);
    LL_ClearStatus(&ctx_);
    LL_SetWarning(&ctx_, "", "", 0, 26);
    EXPECT_EQ(LL_NoError(&ctx_), 0u) << "a pending warning is not clear";
    LL_SetError(&ctx_, "", "", 0, 0x1234);
    // 0x1234 does not fit in 12 bits, so only 0x234 is stored.
    EXPECT_EQ(Status() & 0xFFF, 0x234u);
}
