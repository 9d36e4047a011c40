#pragma once
// States of the deferred audio-file job (Velmora3::mJobState). Each of the
// three jobs waits one idle tick from its waiting state, can be started on the
// next tick from its immediate state, and stays in its running state during
// its analysis and its result box, so that a tick arriving meanwhile starts
// nothing.

enum EJobState : int
{
  kJobNone = 0,
  kJobConvertWaiting = 1,
  kJobConvertImmediate = 2,
  kJobConvertRunning = 3,
  kJobFingerprintWaiting = 4,
  kJobFingerprintImmediate = 5,
  kJobFingerprintRunning = 6,
  kJobReferenceWaiting = 7,
  kJobReferenceImmediate = 8,
  kJobReferenceRunning = 9,
};
