// The MsgID text encoding of the uninstall feedback message, shared with the maker's feedback
// service, which decodes it.
//
// Fixed values (the service has the same):
// - alphabet: "A".."Z", "a".."z", "0".."9", "-", "_" (all safe in a query string);
// - start offset: the low 6 bits of the millisecond timer XOR 0x2A;
// - the running offset grows by 7 after every group of three bytes.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

inline constexpr char siMsgIdAlphabet[] =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
inline constexpr unsigned siMsgIdStartMask = 0x2A;
inline constexpr unsigned siMsgIdStep = 7;

// Encodes the UTF-8 `message` (a terminating zero byte is added) with the start offset taken
// from `tickCount`.
std::string siEncodeMsgId(std::string_view message, std::uint32_t tickCount);
