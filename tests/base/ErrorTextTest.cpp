// SPDX-License-Identifier: MIT
#include "base/ErrorText.h"

#include "base/Exception.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <stdexcept>
#include <string>
#include <typeinfo>

namespace tervane {
namespace {

// The name is also the gtest parameter name through caseName, so within a suite it must be unique
// and usable as an identifier.
struct TextCase
{
    const char* name;
    std::string message;
    std::string expected;
};

void PrintTo(const TextCase& c, std::ostream* os)
{
    *os << c.name;
}

std::string caseName(const ::testing::TestParamInfo<TextCase>& info)
{
    return info.param.name;
}

class ApplicationError : public ::testing::TestWithParam<TextCase>
{
};

// The expected address is printed with %p into the expectation, so the test holds for whatever
// pointer format the C library prints. The framed text is the type, module and address line, then
// the message, each ended by CR LF.
TEST_P(ApplicationError, FramesMessage)
{
    int anchor = 0;
    char address[32];
    std::snprintf(address, sizeof address, "%p", static_cast<const void*>(&anchor));
    EXPECT_EQ(ApplicationErrorText("tervane::Exception", "/opt/tervane/tervane", &anchor, GetParam().message),
              "Exception tervane::Exception in module /opt/tervane/tervane at " + std::string(address) + ".\r\n" +
                  GetParam().expected + "\r\n");
}

// Here a stop is added unless the message already ends in one. This differs from WithFullStop
// below: "Oops!" becomes "Oops!." and an empty message becomes ".".
INSTANTIATE_TEST_SUITE_P(
    Cases, ApplicationError,
    ::testing::Values(TextCase{"AddsFullStop", "Icon image is not valid", "Icon image is not valid."},
                      TextCase{"KeepsFullStop", "Done.", "Done."},
                      TextCase{"OtherPunctuationGetsOne", "Oops!", "Oops!."}, TextCase{"EmptyMessage", "", "."}),
    caseName);

class FullStop : public ::testing::TestWithParam<TextCase>
{
};

// WithFullStop appends a dot only when the last byte sorts after '.' (0x2E): letters, digits and
// bytes 0x80 and above get one. Blank, '!', '"', '-' and '.' itself sort at or before it and are
// left alone. An empty text stays empty.
TEST_P(FullStop, OnlyAfterBytesSortingAfterDot)
{
    EXPECT_EQ(WithFullStop(GetParam().message), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FullStop,
    ::testing::Values(TextCase{"Letter", "Cannot open file", "Cannot open file."},
                      TextCase{"Digit", "error 5", "error 5."}, TextCase{"FullStop", "Done.", "Done."},
                      TextCase{"Exclamation", "Stop!", "Stop!"},
                      TextCase{"Quote", "Cannot open file \"x\"", "Cannot open file \"x\""},
                      TextCase{"Blank", "trailing ", "trailing "}, TextCase{"Hyphen", "a -", "a -"},
                      TextCase{"NonAsciiByte", "caf\xC3\xA9", "caf\xC3\xA9."}, TextCase{"Empty", "", ""}),
    caseName);

// std::exception is polymorphic, so typeid through a base reference yields the dynamic type, and
// TypeName must print it demangled as tervane::Exception.
TEST(ExceptionTypeName, IsDemangledDynamicType)
{
    const Exception own("x");
    const std::exception& asBase = own;
    EXPECT_EQ(platform::TypeName(typeid(asBase)), "tervane::Exception");
    EXPECT_EQ(platform::TypeName(typeid(std::out_of_range("x"))), "std::out_of_range");
}

} // namespace
} // namespace tervane
