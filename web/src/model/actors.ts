// The name an actor of a ticket's history goes by on the page.
import type { Actor } from "./records";

/** An agent's name, else its id, else "An agent"; "Unknown actor"; a person is "You". */
export function actorLabel(actor: Actor): string {
  if (actor.type === "agent") return actor.name || actor.id || "An agent";
  if (actor.type === "unknown") return "Unknown actor";
  return "You";
}
