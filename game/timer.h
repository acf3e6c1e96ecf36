// timer.h - the game's stopwatch for the player's answer.
#pragma once

// Starts (or restarts) the measurement now.
void startTimer();

// Seconds elapsed since startTimer, on a monotonic clock with at least
// microsecond resolution; 0 when the timer was never started.
double stopTimer();
