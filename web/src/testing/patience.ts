// How long a test waits for something the page does in its own time:
// testing-library's waits (setup.ts) and `vi.waitFor` alike, so that a busy
// machine makes a test slower, not failed. A wait that never succeeds still
// fails.
export const PATIENCE = { timeout: 20_000 } as const;
