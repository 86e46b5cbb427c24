// Runs before every test file. Testing Library's waits give up after one
// second by default; on a loaded two-core machine a render that is merely
// slow can take longer, so they wait as long as a test may run. A wait that
// never succeeds still fails.
import { configure } from "@testing-library/dom";
import { PATIENCE } from "./patience";

configure({ asyncUtilTimeout: PATIENCE.timeout });
