// Hands every project event the program pushes to the store.
import { listenProjectEvents } from "../host/commands";
import type { StreamEnvelope } from "../model/records";
import { appStore, type AppStore } from "./app-store";

/** Resolves with the function that stops the subscription. */
export function followProjectEvents(store: AppStore = appStore): Promise<() => Promise<void>> {
  return listenProjectEvents((envelope: StreamEnvelope) => store.getState().applyEvent(envelope));
}
