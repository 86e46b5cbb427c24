// The sidebar's own state beside the shell's: whether its create region is
// open, and the folder already chosen for it.
import { createStore, useStore } from "zustand";

export interface CreateRegion {
  creating: boolean;
  /** The folder the new project goes into; none until one is picked. */
  folder?: string;
  open(folder?: string): void;
  close(): void;
}

export const createRegion = createStore<CreateRegion>()((set) => ({
  creating: false,
  folder: undefined,
  open: (folder) => set({ creating: true, folder }),
  close: () => set({ creating: false, folder: undefined }),
}));

export function useCreateRegion<T>(selector: (state: CreateRegion) => T): T {
  return useStore(createRegion, selector);
}
