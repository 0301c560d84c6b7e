/*
 * Splits a 64-bit arithmetic word into its operations, operands, predicate conditions and the
 * register halves it reads, and writes words as listing lines. The predicate rows are built at
 * compile time from one base block, so a lookup is a plain index and the asserts below can check
 * it. Decode settles the class first, because the class decides what the shared bit ranges mean,
 * then gathers the halves slot by slot and looks up the row last. ListWord handles flow words
 * itself and must do so before calling Decode, which does not test for them.
 */
#include "testbed/shaderunit/WordDecoder.h"

#include <cstdio>

namespace wordsim {

namespace {

constexpr uint32_t P(unsigned n) { return 1u << n; }

// The row of one code in block 0, before the block's condition on p5.
constexpr SlotRow BlockZeroRow(uint32_t code) {
    // Both slots start as not running, so each branch sets only the slots its code runs.
    SlotRow r{{{false, 0, 0}, {false, 0, 0}}, 0, 0};
    const auto both = [&r](SlotCondition c) { r.slot[0] = r.slot[1] = c; };
    // Most codes come in groups of four whose offset picks p0 to p3: code 6 gives 6 - 4 = 2, the
    // second slot under p2. Each test relies on the ones before it having taken the lower codes.
    if (code <= 3)
        both({true, P(code), 0});
    else if (code <= 7)
        r.slot[1] = {true, P(code - 4), 0};
    else if (code <= 11)
        r.slot[0] = {true, P(code - 8), 0};
    else if (code == 12)
        r.slot[0] = {true, P(0), 0}, r.slot[1] = {true, P(1), 0};
    else if (code == 13)
        r.slot[0] = {true, P(2), 0}, r.slot[1] = {true, P(3), 0};
    else if (code == 14)
        r.slot[0] = {true, 0, P(0)}, r.slot[1] = {true, 0, P(1)};
    else if (code == 15)
        r.slot[0] = {true, 0, P(2)}, r.slot[1] = {true, 0, P(3)};
    else if (code <= 19)
        both({true, 0, P(code - 16)});
    else if (code <= 23)
        r.slot[1] = {true, 0, P(code - 20)};
    else if (code <= 27)
        r.slot[0] = {true, 0, P(code - 24)};
    else if (code == 28)
        both({true, 0, 0});
    else if (code == 29)
        r.slot[0] = {true, 0, 0};
    else if (code == 30)
        r.slot[1] = {true, 0, 0};
    else
        r.slot[0] = {true, P(4), 0}, r.slot[1] = {true, P(5), 0};
    return r;
}

constexpr SlotRow MakeRow(uint32_t block, uint32_t code) {
    SlotRow r = BlockZeroRow(code & 31);
    for (SlotCondition& s : r.slot) {
        // A slot that does not run keeps empty masks; otherwise p5 would enter predicateMask for a
        // slot that never tests it.
        if (!s.runs) continue;
        if ((code & 31) == 31) {
            // Code 31 names p5 itself, so no block adds p5 to it: block 1 keeps the row and block
            // 2 negates what it needs.
            if (block == 2) s = {true, 0, s.need};
        } else if (block == 1) {
            s.need |= P(5);
        } else if (block == 2) {
            s.needNot |= P(5);
        }
    }
    r.writeSlots = (r.slot[0].runs ? 1u : 0u) | (r.slot[1].runs ? 2u : 0u);
    // Taken after the p5 step so that p5 is included: block 2 with code 12 gives p0 and not p5, p1
    // and not p5, hence the mask 1 | 2 | 32 = 35.
    for (const SlotCondition& s : r.slot) r.predicateMask |= s.need | s.needNot;
    return r;
}

struct SlotTableData {
    SlotRow rows[3][32];
    constexpr SlotTableData() : rows{} {
        for (uint32_t b = 0; b < 3; ++b)
            for (uint32_t c = 0; c < 32; ++c) rows[b][c] = MakeRow(b, c);
    }
};
constexpr SlotTableData kSlotTable;

// The table's examples: codes 4 to 7 run the second slot only, 12 gives the
// first slot p0 and the second p1, blocks 1 and 2 make the unpredicated
// codes depend on p5 alone, and code 31 turns into not p4, not p5 in block 2.
static_assert(kSlotTable.rows[0][5].writeSlots == 2 && kSlotTable.rows[0][5].slot[1].need == P(1));
static_assert(kSlotTable.rows[0][12].slot[0].need == P(0) && kSlotTable.rows[0][12].slot[1].need == P(1));
static_assert(kSlotTable.rows[0][18].slot[0].needNot == P(2) && kSlotTable.rows[0][18].writeSlots == 3);
static_assert(kSlotTable.rows[1][28].slot[0].need == P(5) && kSlotTable.rows[1][28].predicateMask == P(5));
static_assert(kSlotTable.rows[2][29].slot[0].needNot == P(5) && kSlotTable.rows[2][29].writeSlots == 1);
static_assert(kSlotTable.rows[1][31].slot[0].need == P(4) && kSlotTable.rows[1][31].slot[1].need == P(5));
static_assert(kSlotTable.rows[2][31].slot[0].needNot == P(4) && kSlotTable.rows[2][31].slot[1].needNot == P(5));
static_assert(kSlotTable.rows[0][28].predicateMask == 0 && kSlotTable.rows[0][30].writeSlots == 2);

// Selector 0 gives mask 1 (low half) and 1 gives mask 2 (high half). Decode passes single flag
// bits, so a read of both halves arises by joining two results.
constexpr uint32_t HalfOf(uint32_t selector) { return (selector + 1) & 3; }

}  // namespace

// A dual word's two select bits can hold 3, which reads block 0's row here.
SlotRow SlotTable(uint32_t block, uint32_t code) { return kSlotTable.rows[block < 3 ? block : 0][code & 31]; }

DecodedWord Decode(uint64_t word) {
    // Must start at zero, as the half masks are joined in slot by slot.
    DecodedWord d{};
    d.f = Fields(word);
    const uint32_t cls = d.f.cls;
    d.dual = IsDualClass(cls);
    d.registerForm = IsRegisterForm(cls);
    d.constantForm = cls >= 5 && (cls & 1) != 0;
    d.opA = d.f.op;
    d.secondOp = Bits(word, 46, 5);
    // A word that is not dual runs one operation in both slots, so the loop below needs no
    // separate case for it. Its bits 46-52 are an operand, where a dual word keeps the second
    // operation and the slot select.
    d.opB = d.dual ? d.secondOp : d.opA;
    d.slotSelect = d.dual ? Bits(word, 51, 2) : 0;
    d.regC = d.f.srcC;
    d.regB = d.f.srcB;
    d.regA = d.registerForm ? d.f.srcA : kNoOperand;
    d.constC = !d.dual ? d.f.srcE : (cls == 9 || cls == 13) ? d.f.srcA : kNoOperand;
    d.constD = (cls == 8 || cls == 12) ? kNoOperand : !d.registerForm ? d.f.srcA : d.f.srcE;
    // One slot above 29 is enough to make the shared destination field special for the whole word.
    const bool special = d.opA > 29 || d.opB > 29;
    d.dest = special ? kNoOperand : d.f.dest;
    d.specialDest = special ? d.f.dest : kNoOperand;
    d.block = (cls == 4 || cls == 5) ? 1 : (cls == 6 || cls == 7) ? 2 : d.dual ? d.slotSelect : 0;

    // Halves read: each slot's selectors by its operation.
    const uint32_t ops[2] = {d.opA, d.opB};
    const auto specialField = [](uint32_t op) { return op == 22 || op == 23 || op == 31; };
    // A slot running 22, 23 or 31 reads its pair-42 flag as 1 (its special
    // field holds the bit).
    const auto bit42 = [&](unsigned s) { return specialField(ops[s]) ? 1u : SlotBit(d.f.pair42, s); };
    // Whether a slot running op has the flag 1 (tested on the word).
    const auto flag = [&](uint32_t op, bool pair42, uint32_t pair) {
        // Looks at both slots, so a flag set in one counts for the other when they run the same
        // operation. With operation 0 in both, pair58 = 2 and pair40 = 1, only the first slot has
        // the flag, yet both selectors count: halves 1 | 2 = 3 of C.
        bool any = false;
        for (unsigned s = 0; s < 2; ++s)
            if (ops[s] == op && (pair42 ? bit42(s) : SlotBit(pair, s)) != 0) any = true;
        return any;
    };
    const auto flagZero = [&](uint32_t op, uint32_t pair) {
        bool any = false;
        for (unsigned s = 0; s < 2; ++s)
            if (ops[s] == op && SlotBit(pair, s) == 0) any = true;
        return any;
    };
    // The third operand's halves are gathered apart, because the register they belong to depends
    // on the word's form.
    uint32_t third = 0;
    for (unsigned s = 0; s < 2; ++s) {
        const uint32_t op = ops[s];
        uint32_t a = SlotBit(d.f.pair40, s), b = SlotBit(d.f.pair38, s);
        const uint32_t c = SlotBit(d.f.pair58, s), dd = bit42(s);
        uint32_t e = specialField(op) ? 0 : SlotBit(d.f.pair36, s);
        // These operations have no pair-36 selector of their own; for 5 and 7 both terms of the
        // third operand therefore name the same half.
        if (op == 5 || op == 6 || op == 7 || op == 9) e = c;
        if (op == 8) e = a;
        // Both slots share the first slot's selectors here, while c, dd and e stay per slot.
        if (op == 16) a = SlotBit(d.f.pair40, 0), b = SlotBit(d.f.pair38, 0);
        uint32_t hc = 0, hb = 0, ht = 0;
        switch (op) {
        case 5:
            hc = HalfOf(a);
            hb = HalfOf(b) | HalfOf(dd);
            ht = HalfOf(e) | HalfOf(c);
            break;
        case 6:
        case 11:
            hc = HalfOf(b);
            hb = HalfOf(dd);
            break;
        case 7:
            hb = HalfOf(b) | HalfOf(dd);
            ht = HalfOf(e) | HalfOf(c);
            break;
        case 8:
        case 19:
            hc = HalfOf(b);
            hb = HalfOf(dd);
            ht = HalfOf(c);
            break;
        case 9:
            hc = HalfOf(b);
            hb = HalfOf(dd);
            ht = HalfOf(e);
            break;
        case 10:
            hc = HalfOf(a);
            hb = HalfOf(b) | HalfOf(dd);
            ht = HalfOf(c);
            break;
        case 12:
        case 13:
            // The operand read through two selectors is the third one if the first slot runs this
            // operation, and C if only the second slot does.
            if (d.opA == op)
                ht = HalfOf(c) | HalfOf(a);
            else
                hc = HalfOf(c) | HalfOf(a);
            hb = HalfOf(b) | HalfOf(dd);
            break;
        case 14:
        case 15:
            hb = HalfOf(b) | HalfOf(dd);
            ht = HalfOf(e);
            break;
        case 16:
            hb = HalfOf(b) | HalfOf(dd);
            // A zero pair-44 flag in either slot running 16 leaves B as the only source for both:
            // pair44 = 2 reads B alone, pair44 = 3 reads all three.
            if (!flagZero(16, d.f.pair44)) hc = HalfOf(c) | HalfOf(a), ht = HalfOf(e);
            break;
        case 20:
        case 21:
            if (flag(op, true, 0)) ht = HalfOf(e);
            break;
        default:
            // B is read in any case, C and the third operand only under their flags. Operations
            // 22, 23 and 31 have the pair-42 flag forced to 1 and e to 0, so they read the third
            // operand's low half.
            if (flag(op, false, d.f.pair58)) hc = HalfOf(a);
            hb = HalfOf(b);
            if (flag(op, true, 0)) ht = HalfOf(e);
            break;
        }
        d.readHalvesC |= hc;
        d.readHalvesB |= hb;
        third |= ht;
    }
    // The constant form has no A register, and its third halves count towards C. The masks cover
    // both slots whatever the slot code runs, and do not tell whether a register field holds
    // kNoOperand.
    if (d.registerForm)
        d.readHalvesA = third;
    else if (d.constantForm)
        d.readHalvesC |= third;
    const SlotRow row = SlotTable(d.block, d.f.slotCode);
    // Without a general destination no slot writes one, but the predicates still count as read.
    d.writeSlots = d.dest != kNoOperand ? row.writeSlots : 0;
    d.predicatesRead = row.predicateMask;
    return d;
}

namespace {

void Append(std::string& s, const char* fmt, unsigned v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, fmt, v);
    s += buf;
}

// A condition of one slot: "p1", "!p5 p0", "-" when it does not run.
std::string Condition(const SlotCondition& c) {
    if (!c.runs) return "-";
    std::string s;
    for (unsigned n = 0; n < 6; ++n) {
        if ((c.need >> n) & 1) Append(s, s.empty() ? "p%u" : "&p%u", n);
        if ((c.needNot >> n) & 1) Append(s, s.empty() ? "!p%u" : "&!p%u", n);
    }
    // A slot that runs without a condition shows as "+", apart from "-" for one that does not run.
    // Block 2 with code 0 gives "p0&!p5".
    return s.empty() ? "+" : s;
}

std::string Code(uint32_t v) {
    if (v == kNoOperand) return "-";
    char buf[8];
    std::snprintf(buf, sizeof buf, "%u", v);
    return buf;
}

}  // namespace

std::string ListWord(uint32_t address, uint64_t word) {
    char head[64];
    std::snprintf(head, sizeof head, "%4u  %016llx  ", address, static_cast<unsigned long long>(word));
    std::string s = head;
    const uint32_t cls = Bits(word, 60, 4);
    if (IsFlowClass(cls)) {
        if (word == 0) return s + "zero word";
        const FlowFields f = Flow(word);
        char buf[160];
        std::snprintf(buf, sizeof buf, "flow %2u  cond %02x%s  ra %u rb %u  imm %08x%s", f.op, f.condition,
                      f.mark ? " mark" : "", f.ra, f.rb, f.immediate, HasMarker(cls) ? "  marker" : "");
        return s + buf;
    }
    const DecodedWord d = Decode(word);
    // Looked up again because DecodedWord keeps only the joined masks, not each slot's condition.
    const SlotRow row = SlotTable(d.block, d.f.slotCode);
    char buf[200];
    if (d.dual)
        std::snprintf(buf, sizeof buf, "class %2u ops %2u|%2u", cls, d.opA, d.opB);
    else
        std::snprintf(buf, sizeof buf, "class %2u op %2u   ", cls, d.opA);
    s += buf;
    std::snprintf(buf, sizeof buf, "  slots %s,%s mode %u", Condition(row.slot[0]).c_str(),
                  Condition(row.slot[1]).c_str(), d.f.modeBits);
    s += buf;
    // An ordinary word whose destination field is 0x7F also takes the second branch and prints
    // "special -".
    s += d.dest != kNoOperand ? "  d " + Code(d.dest) : "  special " + Code(d.specialDest);
    s += "  rC " + Code(d.regC) + " rB " + Code(d.regB) + " rA " + Code(d.regA) + " cC " + Code(d.constC) + " cD " +
         Code(d.constD);
    std::snprintf(buf, sizeof buf, "  pairs %u%u%u%u%u%u  halves %u/%u/%u%s", d.f.pair58, d.f.pair44, d.f.pair42,
                  d.f.pair40, d.f.pair38, d.f.pair36, d.readHalvesC, d.readHalvesB, d.readHalvesA,
                  HasMarker(cls) ? "  marker" : "");
    return s + buf;
}

}  // namespace wordsim
