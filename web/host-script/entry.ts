// Injected at document start. The program fills in its origin and the
// attachment address before it injects the script.
import { installDesktopHost } from "./desktop-host";

installDesktopHost(globalThis, "__TARNWICK_APP_ORIGIN__", "__TARNWICK_ATTACHMENT_BASE__");
