#pragma once

// Bit masks: item i of a list, a module, a right or an option stands for the bit value 2^i.
namespace corvane {

// Every bit of value is set in mask (true for value 0).
constexpr bool IsBitwiseON(int value, int mask)
{
    return (value & mask) == value;
}

constexpr int Index2Bitwise(int index)
{
    return 1 << index;
}

// The index of a single-bit value: its base-2 logarithm, truncated.
constexpr int BitWise2Index(int value)
{
    int index = -1;
    for (unsigned v = unsigned(value); v != 0; v >>= 1)
        ++index;
    return index;
}

constexpr bool IsBitwiseIndexON(int index, int mask)
{
    return IsBitwiseON(Index2Bitwise(index), mask);
}

// All of the first count bits.
constexpr int SelectAll2Bitwise(int count)
{
    return count <= 0 ? 0 : int((1u << count) - 1u);
}

} // namespace corvane
