#pragma once

// Thrown at a stop check to leave the run's guarded part at once. Not an
// std::exception, so no failure handler takes it for a failure.
struct TRunStopped
{
};
