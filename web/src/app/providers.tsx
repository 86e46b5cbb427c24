// What every part of the page gets from the client core: the way to forget
// the field last typed into, and where attachment files are served from.
import type { ReactNode } from "react";
import { ClearLastTypedFieldProvider } from "../components/last-typed-field";
import { AttachmentBaseContext, DEFAULT_ATTACHMENT_BASE } from "../components/markdown";
import { attachmentBase } from "../host/bridge";
import { clearLastTypedField } from "../store/undo-shortcut";

export function ClientProviders({ children }: { children: ReactNode }) {
  return (
    <ClearLastTypedFieldProvider value={clearLastTypedField}>
      <AttachmentBaseContext.Provider value={attachmentBase() ?? DEFAULT_ATTACHMENT_BASE}>
        {children}
      </AttachmentBaseContext.Provider>
    </ClearLastTypedFieldProvider>
  );
}
