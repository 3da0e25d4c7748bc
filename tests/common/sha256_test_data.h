#pragma once
// A reproducible byte stream for hashing tests and the digests of its prefixes, taken with another
// SHA-256 implementation (Python's hashlib) so the implementations here are checked against a
// third party, not against each other.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// xorshift32 from 0x12345678, one byte (the low 8 bits) per step.
inline std::vector<std::uint8_t> test_stream(std::size_t size) {
    std::vector<std::uint8_t> bytes(size);
    std::uint32_t x = 0x12345678;
    for (auto& byte : bytes) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        byte = static_cast<std::uint8_t>(x);
    }
    return bytes;
}

struct prefix_digest {
    std::size_t length;
    std::string_view digest;
};

// Lengths around the 55/56/64-byte padding edges, the 1 MiB read size and beyond.
inline constexpr prefix_digest test_stream_digests[] = {
    {0, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {1, "6922e93e3827642ce4b883c756b31abf80036649d3614bf5fcb3adda43b8ea32"},
    {3, "c70406763cd0f149b4caf62c4e1ffdb8c0c3402ac386569e09e701eb2779b6a7"},
    {55, "e8d303869d23b3892ab75195a242f5203144ded112a87c4fb9079b355e87ffe4"},
    {56, "ab8727d3bae8b8c39f394b2a53411d0e8d2020a1574bfcfcb9a8d535009d06c5"},
    {57, "23953a96203914356f4a331ec89593a979ce96c4ccae998b10910dbe0d9ce2c5"},
    {63, "8c7cdde97c6969437751b2282f88b747a0c99671df710d83d3e621ebaddf1e65"},
    {64, "148abbe3aab04cb38056c13ab3434aebd4c7fe5fc59259d9cf0290832bc3bae6"},
    {65, "a6fa1ba90e0982054f11bf4fec71ee17e99a993eba065726d856066450ec8d94"},
    {119, "91de87bd101f56a5830e8ec0654686be4ce3d26394841e2f4c4c46881903fd85"},
    {120, "4f47393eb8899df4e71ba0589f97a23cd8c9e1b523b953c5499f33ccab1e84bd"},
    {127, "dbdb339057889f4849ce91779a7ddc9414e8488bc8841593445d682df2c71d06"},
    {128, "72065c80ac80470479aa05485be4d420311818802403f89f5d164d5e4716b8d1"},
    {129, "ac2da602af427486ed7dca8bb1661a0672fd9bf6ff7ad57ac02a60bdb3dba1e2"},
    {1000, "cbb19333ff7c92a306ea837d06ea7f3feb9f5efa8820b4a9af123770092a0b0a"},
    {4095, "65ab15ade91367b8acf31945628b66f5c58cbcf0a0c4ef54dacfff10cb366a1d"},
    {65537, "e51cd077b8fb9f6438bf907b404a6921c6097166a5012dc53827bca365333493"},
    {1048593, "c6a2e06fcc443fd891a306bc540ea51eb3baa28e8a9db9ede8cb51ab4b17d367"},
    {3145733, "6d5d292a65457281308658f933c698ebc148908ea747089bf30ab3aa98b1f6f0"},
};

inline constexpr std::size_t test_stream_size = 3145733;
