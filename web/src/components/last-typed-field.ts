// A field that commits a write on Enter or blur forgets the page's record of
// the field last typed into, so that ⌘Z right after the commit undoes the
// write instead of being left to the field's own undo. The record belongs to
// the page's client core, which provides the way to clear it here; without a
// provider clearing does nothing.

import { createContext, useContext } from "react";

const ClearLastTypedFieldContext = createContext<() => void>(() => {});

/** Provides the function that clears the record of the field last typed into. */
export const ClearLastTypedFieldProvider = ClearLastTypedFieldContext.Provider;

export function useClearLastTypedField(): () => void {
  return useContext(ClearLastTypedFieldContext);
}
