// An empty ICU data package in place of libicudata (30 MB). What the program asks of ICU, white
// space and full lower case in the root locale, reads only the case and property tables built
// into libicuuc; a look-up of anything else finds no data and fails as a missing resource.
#if VRR_ICU_WITHOUT_DATA

#include <unicode/udata.h>
#include <unicode/utypes.h>

#include <cstdint>

namespace vrr::detail {

// The common-data header ICU looks for under its entry point: an offset table of no items.
struct EmptyIcuData {
  std::uint16_t header_size;
  std::uint8_t magic1, magic2;
  UDataInfo info;
  char padding[8];
  std::uint32_t count, reserved;
  int toc[4];
};

}  // namespace vrr::detail

extern "C" U_EXPORT const vrr::detail::EmptyIcuData U_ICUDATA_ENTRY_POINT = {
    32,
    0xda,
    0x27,
    {sizeof(UDataInfo),
     0,
     U_IS_BIG_ENDIAN,
     U_CHARSET_FAMILY,
     U_SIZEOF_UCHAR,
     0,
     {0x43, 0x6d, 0x6e, 0x44},  // "CmnD"
     {1, 0, 0, 0},
     {0, 0, 0, 0}},
    {},
    0,
    0,
    {},
};

#endif
