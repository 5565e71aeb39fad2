#include "link/frame_description.h"
#include "support/bytes.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(FrameDescriptionTest, NamesEachRequest) {
    EXPECT_EQ(DescribeRequest(Bytes{0x81, 0x77, 0xF1, 0x85, 0x6E}), "open-session request");
    EXPECT_EQ(DescribeRequest(Bytes{0x81, 0x77, 0xF1, 0x37, 0x20}), "transfer-exit request");
    EXPECT_EQ(DescribeRequest(Bytes{0x82, 0x77, 0xF1, 0x1A, 0x9F, 0xA3}), "identification request");
    EXPECT_EQ(DescribeRequest(Bytes{0x81, 0x77, 0xF1, 0x10, 0x00}), "service 0x10");
    EXPECT_EQ(DescribeRequest(Bytes{0x81, 0x77}), "incomplete frame");
}

TEST(FrameDescriptionTest, TransferDataShowsTheBlockNumberLowByteFirst) {
    const auto frame = TransferDataFrame(0x0102, std::array<std::uint8_t, BLOCK_SIZE>{});
    EXPECT_EQ(DescribeRequest(frame), "transfer data, block 258");
}

TEST(FrameDescriptionTest, NamesEachAnswerByItsCode) {
    EXPECT_EQ(DescribeAnswer(Bytes{0x81, 0xF1, 0x77, 0xC5, 0xAE}),
              "answer code 0xC5 (open-session answer)");
    EXPECT_EQ(DescribeAnswer(Bytes{0x81, 0xF1, 0x77, 0x76, 0x5F}),
              "answer code 0x76 (block acknowledgement)");
    EXPECT_EQ(DescribeAnswer(Bytes{0x81, 0xF1, 0x77, 0x77, 0x60}),
              "answer code 0x77 (transfer-exit answer)");
    EXPECT_EQ(DescribeAnswer(Bytes{0x8B, 0xF1, 0x77, 0x5A, 0x9F}),
              "answer code 0x5A (identification answer)");
    EXPECT_EQ(DescribeAnswer(Bytes{0x81, 0xF1, 0x77, 0x12, 0x00}), "answer code 0x12");
}

TEST(FrameDescriptionTest, NegativeAnswerNamesServiceAndReasonWhenPresent) {
    EXPECT_EQ(DescribeAnswer(Bytes{0x83, 0xF1, 0x77, 0x7F, 0x36, 0x22, 0x00}),
              "answer code 0x7F (unit refused service 0x36: reason 0x22 conditionsNotCorrect)");
    EXPECT_EQ(DescribeAnswer(Bytes{0x81, 0xF1, 0x77, 0x7F, 0x68}),
              "answer code 0x7F (negative answer, cut short)");
}

TEST(FrameDescriptionTest, MissingAndShortAnswersSaySo) {
    EXPECT_EQ(DescribeAnswer(Bytes{}), "no answer");
    EXPECT_EQ(DescribeAnswer(Bytes{0x81, 0xF1, 0x77}), "short answer, 3 bytes");
}

} // namespace
