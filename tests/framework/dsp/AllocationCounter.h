#pragma once
// Counts every operator new in the test executable, to show that a code path
// allocates nothing.
long AllocationCount();
