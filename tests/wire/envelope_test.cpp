/*
 * Checks the message envelope in both directions: the header with its id and flags, the frame that
 * wraps header, body, result and trailer as elements 00 to 03, and the digests computed over them.
 * AnswerFrame supplies a valid answer whose parts can be swapped one at a time, and the parsing
 * tests expect 0 for it and an error for damaged variants. The local time source is shared by the
 * whole process, so a test that replaces it sets an empty one again before it ends.
 */
#include "server/wire/message_bases.h"
#include "server/wire/message_envelope.h"
#include "util/clock.h"
#include "wire_test_util.h"

#include <gtest/gtest.h>

namespace {

// An answer frame written by hand: header with the given options and flags, body, result.
Bytes AnswerFrame(const std::string &options = "010100030100",
                  const std::string &flags = "00000000", const std::string &body = "700102ABCD",
                  bool withResult = true)
{
    // The lengths 06 and 04 in front of options and flags are fixed text. Three flag bytes
    // therefore leave an element that announces four bytes and runs past the end of the header.
    const Bytes header = H("0002 0000 0102 0001 0209 000000000000000001 0304 474C5649 "
                           "0407 01010002000300 0506" +
                           options + " 0604" + flags);
    Bytes frame;
    AppendTlv(frame, 0x00, header);
    AppendTlv(frame, 0x01, H(body));
    // Without a result the element is absent, whereas an empty body still gives an element 01 of
    // length zero.
    if (withResult)
        AppendTlv(frame, 0x02, H("0002 0000 0100"));
    AppendTlv(frame, 0x03, H("0100"));
    return frame;
}

TEST(MessageEnvelope, VersionQueryHeaderHasTheDocumentedElements)
{
    SetLocalTimeSource([] { return LocalTime{2026, 12, 24, 18, 30, 5, 123}; });
    MessageHeader header;
    header.SetTag0(0);
    header.SetCode("GLVI");
    ASSERT_EQ(header.SetVersion("0.1"), 0);
    char stamp[18];
    // Nine bytes hold 18 decimal digits, two to a byte, so the 17-digit stamp gets a leading zero:
    // 20261224183005123 becomes 02 02 61 22 41 83 00 51 23.
    ASSERT_EQ(header.SetId(GetLocalTimeStamp(stamp)), 0); // 17 digits
    header.SetCipherType(1);
    header.SetCipherKeyIndex(2);
    ASSERT_EQ(header.Build(), 0);
    // The last element holds cipher type 1 and key index 2 as set above, then sign type and sign
    // key index, both still 0.
    EXPECT_EQ(ToHex(header.GetBytes()), "00020000"
                                        "01020001"
                                        "0209"
                                        "020261224183005123"
                                        "0304474C5649"
                                        "040701010002000300"
                                        "0506010100030100"
                                        "060401020000");
    SetLocalTimeSource({});
    EXPECT_EQ(header.SetVersion("01"), 2);
    // 19 digits do not fit into nine bytes. The refused call also clears the id set earlier, as
    // the next check shows.
    EXPECT_EQ(header.SetId("1234567890123456789"), 2);
    EXPECT_EQ(ToHex(header.GetId()), "000000000000000000");
    MessageHeader empty;
    // A header with no fields set cannot be built.
    EXPECT_EQ(empty.Build(), 3);
}

TEST(MessageEnvelope, MessageIdsDifferWithinOneMillisecondAndWhenTheClockGoesBack)
{
    LocalTime now{2026, 12, 24, 18, 30, 5, 123};
    // The source reads now by reference, so the assignments below move the clock.
    SetLocalTimeSource([&now] { return now; });
    const std::string first = NextMessageStamp();
    const std::string second = NextMessageStamp();
    now.milliseconds = 99; // 16 digits: numerically smaller than the ids handed out
    const std::string third = NextMessageStamp();
    now = LocalTime{2027, 1, 1, 0, 0, 0, 500};
    const std::string fourth = NextMessageStamp();
    SetLocalTimeSource({});
    // The generator remembers the last id it handed out, possibly from before this test, so the
    // first one may lie ahead of the clock. Both texts have 17 digits, which makes comparing them
    // as strings the same as comparing numbers.
    EXPECT_GE(first, std::string("20261224183005123"));
    EXPECT_EQ(std::stoull(second), std::stoull(first) + 1);
    // The clock now reads lower than the last id, so the id is again the previous one plus one.
    EXPECT_EQ(std::stoull(third), std::stoull(second) + 1);
    EXPECT_EQ(fourth, "20270101000000500") << "back on the clock once it has caught up";
}

TEST(MessageEnvelope, AnswerParsingTable)
{
    struct Case
    {
        const char *name;
        Bytes frame;
        int rc;
    };
    // The last option byte may be 2 but not 3. An empty body is accepted, a missing result element
    // is not.
    const Case cases[] = {
        {"complete", AnswerFrame(), 0},
        {"options 1 and 2", AnswerFrame("010101030102"), 0},
        {"option 3 out of range", AnswerFrame("010101030103"), 2},
        {"no result record", AnswerFrame("010100030100", "00000000", "700102ABCD", false), 2},
        {"empty body", AnswerFrame("010100030100", "00000000", ""), 0},
        {"three flag bytes", AnswerFrame("010100030100", "000000"), 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ResponseFrame answer;
        EXPECT_EQ(answer.Parse(c.frame.data(), c.frame.size()), c.rc);
    }
    ResponseFrame answer;
    const Bytes frame = AnswerFrame("010101030102");
    ASSERT_EQ(answer.Parse(frame.data(), frame.size()), 0);
    std::array<uint8_t, 20> digest{};
    ASSERT_EQ(ComputeAnswerDigest(answer, digest), 0);
    const std::string rebuilt = ToHex(answer.GetHeader().GetBytes());
    EXPECT_NE(rebuilt.find("0506010101030102"), std::string::npos) << rebuilt;
    // The digest covers the contents of header, body and result in this order, without the outer
    // tag and length of each and without the trailer. The header enters as rebuilt bytes, so
    // options lost in parsing would change the digest.
    EXPECT_EQ(digest, Sha1Of({answer.GetHeader().GetBytes(), H("700102ABCD"), H("000200000100")}));
}

TEST(MessageEnvelope, NonZeroResultParsesAndOverlongFieldsAreRefused)
{
    Bytes header = H("0002 0000 0102 0001 0209 000000000000000001 0301 58 0407 01010002000300 "
                     "0506 010100030100 0604 00000000");
    Bytes frame;
    AppendTlv(frame, 0x00, header);
    AppendTlv(frame, 0x01, {});
    AppendTlv(frame, 0x02, H("0002 0102 0104 6F6F7073"));
    AppendTlv(frame, 0x03, H("0100"));
    ResponseFrame answer;
    ASSERT_EQ(answer.Parse(frame.data(), frame.size()), 0);
    // Parse returns 0 because the frame is well formed; the code 0102 reported by the server is
    // read separately from the result record.
    EXPECT_EQ(answer.GetResult().GetCode(), 0x0102);
    EXPECT_EQ(answer.GetResult().GetText(), "oops");

    ResultRecord longText;
    Bytes text(1025, 'a'), record = H("00020000");
    AppendTlv(record, 0x01, text);
    EXPECT_EQ(longText.Parse(record.data(), record.size()), 2);
    TrailerRecord longTrailer;
    Bytes trailer;
    AppendTlv(trailer, 0x01, Bytes(1025, 1));
    EXPECT_EQ(longTrailer.Parse(trailer.data(), trailer.size()), 2);
    MessageHeader longCode;
    Bytes h = H("0002 0000 0102 0001 0209 000000000000000001");
    // The header is put together in pieces so that only the code, tag 03, is too long and the
    // elements around it stay valid.
    AppendTlv(h, 0x03, Bytes(100, 'C'));
    const Bytes rest = H("0407 01010002000300 0506 010100030100 0604 00000000");
    h.insert(h.end(), rest.begin(), rest.end());
    EXPECT_EQ(longCode.Parse(h.data(), h.size()), 2);
}

TEST(MessageEnvelope, AnswerTruncatedAtEveryPositionIsRefused)
{
    const Bytes frame = AnswerFrame();
    // The full length is left out because that frame is valid. Some cuts fall between elements,
    // such as the one just before the trailer, and must fail although every element present is
    // whole.
    for (size_t n = 0; n < frame.size(); ++n) {
        ResponseFrame answer;
        EXPECT_NE(answer.Parse(frame.data(), n), 0) << n;
    }
}

TEST(MessageEnvelope, BuiltFrameCarriesHeaderBodyAndTrailer)
{
    MessageHeader header;
    header.SetCode("SSI");
    header.SetVersion("0.1");
    TlvList body;
    TrailerRecord trailer;
    MessageFrame frame;
    ASSERT_EQ(frame.Build(header, body, trailer), 0);
    const std::string hex = ToHex(frame.GetBytes());
    // The empty body is 0100 and the trailer 03020100, an element 03 around an empty element 01.
    // No result element 02 stands between them, unlike in an answer.
    EXPECT_EQ(hex.substr(hex.size() - 12), "0100"
                                           "03020100")
        << "empty body, empty trailer";
    std::array<uint8_t, 20> digest{};
    // Building accepts an empty body but the digest does not, so such a message can be sent only
    // unsigned.
    EXPECT_EQ(ComputeRequestDigest(header, body, digest), 3) << "an empty body has no digest";
}

} // namespace
