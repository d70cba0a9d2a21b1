// Shared test fixtures: a board booted with the host image.
#pragma once

#include "Board/Board.h"
