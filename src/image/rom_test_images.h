#pragma once

// Image files made in memory for the unit tests of the image walk and of
// the checker: sound PCI expansion ROM images that a test joins into chains
// and then damages.

#include <algorithm>
#include <cstdint>
#include <string>

/// What MakeImage writes into an image; the defaults make a sound
/// PC-compatible image for this card family, the last of its chain.
struct ImageShape {
  std::uint16_t Units = 4;          ///< length, in 512-byte units
  std::uint8_t InitUnits = 0;       ///< initialization size, in 512-byte units; 0: Units
  std::uint8_t CodeType = 0;        ///< 0 PC-compatible, 3 EFI
  bool Last = true;                 ///< bit 7 of the indicator
  std::uint16_t VendorId = 0x10DE;
  std::uint8_t BaseClass = 0x03;
  std::uint16_t DataPointer = 0x1C;  ///< where the data structure stands
};

/// Returns one image as `shape` has it: 55 AA, the initialization size, the
/// pointer at 0x18, the data structure, and filler bytes. In a PC-compatible
/// image the last byte of its initialization size, when that lies inside
/// it, makes those bytes add up to 0 modulo 256.
inline std::string MakeImage(const ImageShape& shape = {}) {
  std::string image(shape.Units * 512u, '\0');
  for (std::size_t i = 0; i < image.size(); ++i) image[i] = static_cast<char>(i * 7 + 3);
  const auto put16 = [&](std::size_t at, std::uint16_t value) {
    image[at] = static_cast<char>(value & 0xFF);
    image[at + 1] = static_cast<char>(value >> 8);
  };
  image[0] = '\x55';
  image[1] = '\xAA';
  const std::uint8_t initUnits = shape.InitUnits != 0 ? shape.InitUnits : static_cast<std::uint8_t>(shape.Units);
  image[2] = static_cast<char>(initUnits);
  put16(0x18, shape.DataPointer);
  const std::size_t data = shape.DataPointer;
  image.replace(data, 4, "PCIR");
  put16(data + 0x04, shape.VendorId);
  put16(data + 0x06, 0);     // device ID: not checked
  put16(data + 0x0A, 0x18);  // the data structure's length
  image[data + 0x0D] = image[data + 0x0E] = '\0';
  image[data + 0x0F] = static_cast<char>(shape.BaseClass);
  put16(data + 0x10, shape.Units);
  image[data + 0x14] = static_cast<char>(shape.CodeType);
  image[data + 0x15] = static_cast<char>(shape.Last ? 0x80 : 0x00);
  // The checksum covers the initialization size, which may end before or
  // after the image: its last byte inside the image makes the sum 0.
  const std::size_t summed = std::min<std::size_t>(initUnits * 512u, image.size());
  if (shape.CodeType == 0 && summed > 0) {
    unsigned sum = 0;
    for (std::size_t i = 0; i + 1 < summed; ++i) sum += static_cast<std::uint8_t>(image[i]);
    image[summed - 1] = static_cast<char>(-sum & 0xFF);
  }
  return image;
}
