// The palette's search of the whole ticket index: the empty query as soon
// as the search opens, then each change 150 ms after the last keystroke.
// Only the latest question's answer counts, and only while the palette is
// open; a refusal ends the wait and goes to the store's error as well.
import { useEffect, useRef, useState } from "react";
import { searchTickets } from "../../host/commands";
import { toAppError } from "../../host/errors";
import type { AppError, TicketRow } from "../../model/records";
import { appStore } from "../../store/app-store";

/** The search asks again this long after the last keystroke. */
export const SEARCH_DELAY_MS = 150;

export function usePaletteSearch(searching: boolean, projectId: string, query: string) {
  const [results, setResults] = useState<readonly TicketRow[] | undefined>(undefined);
  // The last search's refusal: the wait is over, and the rows stay as they were.
  const [failure, setFailure] = useState<AppError | undefined>(undefined);
  const asked = useRef(0);
  const searchedOnce = useRef(false);
  useEffect(() => {
    if (!searching) {
      searchedOnce.current = false;
      return;
    }
    const ask = () => {
      const number = ++asked.current;
      setFailure(undefined);
      searchTickets(projectId, query).then(
        (answer) => {
          if (asked.current !== number) return;
          setResults(answer.tickets);
          setFailure(undefined);
        },
        (rejection) => {
          if (asked.current !== number) return;
          const error = toAppError(rejection);
          appStore.getState().setError(error);
          setFailure(error);
        },
      );
    };
    if (!searchedOnce.current) {
      searchedOnce.current = true;
      ask();
      return;
    }
    const timer = setTimeout(ask, SEARCH_DELAY_MS);
    return () => clearTimeout(timer);
  }, [searching, query, projectId]);

  // Search answers live only while the palette stays open on them.
  useEffect(() => () => void (asked.current += 1), []);

  /** Leaving the search forgets what it found. */
  const forget = () => {
    setResults(undefined);
    setFailure(undefined);
  };
  return { results, failure, forget };
}
