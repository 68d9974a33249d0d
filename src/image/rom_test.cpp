/*
 * Feeds both parsers the bytes of one image made in memory: exactly as many as they need, then one
 * byte fewer, then from a start one byte late.
 */
#include "image/rom.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>

#include "image/rom_test_images.h"

namespace {

TEST(ParseRom, TakesTheFieldsAndChecksTheSizeFirst) {
  const std::string image = MakeImage({.Units = 3, .CodeType = 3, .Last = true, .VendorId = 0x10DE,
                                       .BaseClass = 0x03, .DataPointer = 0x40});
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(image.data());
  const std::optional<RomImageHeader> header = ParseRomImageHeader(bytes, RomHeaderSize);
  ASSERT_TRUE(header);
  // The shape leaves InitUnits at 0, so MakeImage writes Units, 3, into byte 2.
  EXPECT_EQ(header->InitUnits, 3);
  EXPECT_EQ(header->DataPointer, 0x40);
  EXPECT_FALSE(ParseRomImageHeader(bytes, RomHeaderSize - 1));
  // One byte late, the first two bytes are AA 03 instead of 55 AA.
  EXPECT_FALSE(ParseRomImageHeader(bytes + 1, RomHeaderSize));

  const std::optional<RomDataStructure> data = ParseRomDataStructure(bytes + 0x40, RomDataStructureSize);
  ASSERT_TRUE(data);
  EXPECT_EQ(data->VendorId, 0x10DE);
  EXPECT_EQ(data->BaseClass, 0x03);
  EXPECT_EQ(data->LengthUnits, 3);
  EXPECT_EQ(data->CodeType, 3);
  EXPECT_TRUE(data->Last);
  EXPECT_FALSE(ParseRomDataStructure(bytes + 0x40, RomDataStructureSize - 1));
  EXPECT_FALSE(ParseRomDataStructure(bytes + 0x41, RomDataStructureSize));
}

}  // namespace
