// Monitor names from the vendor table and the EDID descriptors.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "Linux/lib/Disp/DispMonitorNames.h"

namespace {

// Builds 128-byte EDID blocks in memory and checks the name, serial and identifier texts drawn
// from them. The constructor packs three capital letters, five bits each with A as 1, into bytes 8
// and 9, high byte first: ABC gives 1, 2 and 3, which makes 0x0443. Descriptor() then replaces one
// of the four dummy descriptors and returns the block, so calls can be chained. Name() feeds such
// a block to the name function for the first two tests; the last one calls the serial and
// identifier functions directly.
struct Edid {
    MUINT8 b[128] = {};
    explicit Edid(const char* code, MUINT8 product10 = 0x34, MUINT8 product11 = 0x12) {
        const MUINT16 c = MUINT16(((code[0] - 64) << 10) | ((code[1] - 64) << 5) | (code[2] - 64));
        b[8] = MUINT8(c >> 8);
        b[9] = MUINT8(c);
        b[10] = product10;
        b[11] = product11;
        for (int d = 0; d < 4; ++d) b[54 + 18 * d + 3] = 0x10;  // dummy descriptors
    }
    // n runs from 0 to 3, and the text has at most 13 characters because its whole length is
    // copied into bytes 5 to 17. A shorter text is followed by spaces, so callers add a line feed
    // where it should end.
    Edid& Descriptor(int n, MUINT8 tag, const char* text) {
        MUINT8* d = b + 54 + 18 * n;
        d[3] = tag;
        std::memset(d + 5, ' ', 13);
        std::memcpy(d + 5, text, std::strlen(text));
        return *this;
    }
};

std::string Name(const Edid& e) {
    char out[DISP_MONITOR_NAME_SIZE];
    // The fill leaves no stray zero byte behind, so the result can only match if the function
    // writes its own terminator.
    std::memset(out, 'Z', sizeof out);
    LL_GetMonitorName(e.b, out);
    return out;
}

}  // namespace

TEST(DispMonitorNames, EveryListedManufacturerGetsItsVendorName) {
    const struct {
        const char* code;
        const char* name;
    } rows[] = {
        {"ADI", "ADI"},
        {"AOC", "AOC"},
        {"API", "Acer"},
        {"APP", "Apple"},
        {"AST", "AST"},
        {"BDS", "Barco"},
        {"BRG", "Bridge"},
        {"CCP", "EPSON"},
        {"CPC", "Daewoo"},
        {"CPQ", "Compaq"},
        {"CTL", "Chilin"},
        {"CTX", "CTX"},
        {"DEC", "DEC"},
        {"DEL", "Dell"},
        {"DPC", "Delta"},
        {"DWE", "Daewoo"},
        {"DYS", "Dooyang"},
        {"ECS", "ECS"},
        {"EHJ", "EPSON"},
        {"EIZ", "EIZO NANAO"},
        {"ELS", "Elsa"},
        {"ENC", "EIZO NANAO"},
        {"FCM", "Funai"},
        {"FIM", "FIMI"},
        {"FPA", "Fujitsu"},
        {"FUJ", "Fujitsu"},
        {"GSM", "LG"},
        {"GWY", "Gateway"},
        {"HEI", "Hyundai"},
        {"HIT", "Hitachi"},
        {"HSL", "Hansol"},
        {"HTC", "Hitachi"},
        {"HWP", "HP"},
        {"HYC", "Iheeyong"},
        {"IBM", "IBM"},
        {"ICL", "Fujitsu ICL"},
        {"IOD", "I-O DATA"},
        {"IVM", "Iiyama"},
        {"KDS", "Korea Data Systems"},
        {"MAG", "MAG"},
        {"MAX", "Maxdata"},
        {"MDD", "MODIS"},
        {"MEI", "Panasonic"},
        {"MEL", "Mitsubishi"},
        {"MIR", "Miro"},
        {"MTC", "MITAC"},
        {"NAN", "EIZO NANAO"},
        {"NDI", "National Display"},
        {"NEC", "NEC"},
        {"NOK", "Nokia"},
        {"OKI", "Oki"},
        {"OQI", "ViewSonic"},
        {"PBN", "Packard Bell"},
        {"PGS", "Princeton Graphic Systems"},
        {"PHL", "Philips"},
        {"PLB", "PLB"},
        {"PPM", "Clinton"},
        {"PTS", "Proview"},
        {"REL", "Relisys"},
        {"SAM", "Samsung"},
        {"SDI", "Samsung"},
        {"SEC", "EPSON"},
        {"SGX", "Silicon Graphics"},
        {"SHP", "Sharp"},
        {"SIB", "SANYO"},
        {"SML", "Smile/KFC"},
        {"SNY", "Sony"},
        {"STC", "Sampo"},
        {"STN", "SAMTRON"},
        {"TAT", "Tatung"},
        {"TAX", "Taxan"},
        {"TEA", "TEAC"},
        {"TOS", "Toshiba"},
        {"TRL", "TRL/RIC"},
        {"TTK", "TOTOKU"},
        {"TVM", "TVM"},
        {"UNM", "Unisys"},
        {"VSC", "ViewSonic"},
        {"WKC", "Wide/Image System"},
    };
    MUINT32 n = 0;
    LL_GetVendorTable(&n);
    // An unlisted code yields its own three letters, so a row such as ADI would pass the name
    // check without being in the table. Comparing the counts first ties the rows to the table's
    // size.
    ASSERT_EQ(n, sizeof rows / sizeof rows[0]);
    for (auto r : rows) EXPECT_EQ(Name(Edid(r.code)), r.name) << r.code;
}

TEST(DispMonitorNames, ComposedNames) {
    EXPECT_EQ(Name(Edid("DEL").Descriptor(1, 0xFC, "U2410\n")), "Dell U2410");
    EXPECT_EQ(Name(Edid("XYZ")), "XYZ") << "unknown code without a name descriptor";
    EXPECT_EQ(Name(Edid("XYZ").Descriptor(3, 0xFC, "Panel\n")), "XYZ Panel");
    // With two name descriptors the later one wins.
    EXPECT_EQ(Name(Edid("SAM").Descriptor(0, 0xFC, "First\n").Descriptor(2, 0xFC, "Second\n")), "Samsung Second");
    // The longest case fills the limit exactly: 25 characters of vendor, one space and 13 of
    // descriptor text make 39.
    EXPECT_EQ(Name(Edid("PGS").Descriptor(0, 0xFC, "ABCDEFGHIJKLM")), "Princeton Graphic Systems ABCDEFGHIJKLM");
    Edid zero("DEL");
    // Zero in both code bytes means no manufacturer, and the name descriptor is then not used
    // either.
    zero.b[8] = zero.b[9] = 0;
    zero.Descriptor(0, 0xFC, "Ignored\n");
    EXPECT_EQ(Name(zero), "Default");
    // The name never exceeds 39 characters: a long vendor name leaves less room.
    const std::string longName = Name(Edid("PGS").Descriptor(0, 0xFC, "ABCDEFGHIJKLM"));
    EXPECT_LE(longName.size(), 39u);
}

TEST(DispMonitorNames, SerialAndIdentifierTexts) {
    char s[DISP_MONITOR_SERIAL_SIZE];
    Edid e("ABC", 0x34, 0x12);
    LL_GetMonitorSerial(e.b, s);
    // The number comes from bytes 8 to 11, which are 04 43 34 12, printed without the leading
    // zero.
    EXPECT_STREQ(s, "4433412") << "no serial descriptor: the identifier in hexadecimal";
    e.Descriptor(1, 0xFF, "SN12345\n");
    LL_GetMonitorSerial(e.b, s);
    EXPECT_STREQ(s, "SN12345");
    // No line feed: the fifteen copied characters stay, two of them from the
    // next descriptor's header.
    Edid f("ABC");
    f.Descriptor(0, 0xFF, "ABCDEFGHIJKLM");
    LL_GetMonitorSerial(f.b, s);
    EXPECT_EQ(std::strlen(s), 13u) << "the next descriptor's first byte is 0";
    Edid g("ABC");
    g.Descriptor(3, 0xFF, "ABCDEFGHIJKLM");
    // The text starts at offset 113, so fifteen characters end at offset 127, the last byte of the
    // block.
    LL_GetMonitorSerial(g.b, s);  // the last descriptor: no read past the block
    EXPECT_EQ(std::string(s).substr(0, 13), "ABCDEFGHIJKLM");

    char id[DISP_MONITOR_ID_SIZE];
    LL_FormatMonitorId(LL_GetMonitorId(e.b), id);
    // The product number is stored low byte first, so 0x34 and 0x12 print as 1234.
    EXPECT_STREQ(id, "ABC1234");
    LL_FormatMonitorId(0, id);
    EXPECT_STREQ(id, "");
    EXPECT_EQ(LL_GetMonitorId(nullptr), 0u);
    EXPECT_EQ(LL_GetMonitorId(e.b), 0x04433412u);
}
