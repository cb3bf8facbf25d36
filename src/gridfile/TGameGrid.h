#pragma once

#include <array>

// The board: GridSize × GridSize cells indexed [row][column], row 0 at the
// top and column 0 at the left; true is on.
constexpr int GridSize = 5;
constexpr int CellCount = GridSize * GridSize;
using TGameGrid = std::array<std::array<bool, GridSize>, GridSize>;

// Cells are numbered 1 … CellCount row by row; the window's cell controls
// carry these numbers.
constexpr int CellNumber(int row, int column)
{
    return row * GridSize + column + 1;
}
constexpr int CellRow(int cellNumber)
{
    return (cellNumber - 1) / GridSize;
}
constexpr int CellColumn(int cellNumber)
{
    return (cellNumber - 1) % GridSize;
}
