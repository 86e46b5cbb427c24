// A ticket's files as the Markdown tests see them: present files of each
// kind, one whose file is gone, one the system will not open, and a stray
// file no record names.
import type { ReactElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import type { Attachment, AttachmentScope } from "./types";

/**
 * Server-rendered markup without the preload hints that server rendering
 * puts in front for each image; the page, rendered in the browser, has none.
 */
export function staticMarkup(element: ReactElement): string {
  return renderToStaticMarkup(element).replace(/^(<link rel="preload" as="image" href="[^"]*"\/>)*/, "");
}

export const shot: Attachment = {
  id: "att_1",
  file: "attachments/shot.png",
  name: "shot.png",
  mediaType: "image/png",
  size: 2048,
};
export const diagram: Attachment = {
  id: "att_2",
  file: "attachments/diagram.svg",
  name: "Diagram",
  mediaType: "image/svg+xml",
  size: 640,
};
export const clip: Attachment = {
  id: "att_3",
  file: "attachments/clip.mp4",
  name: "clip.mp4",
  mediaType: "video/mp4",
  size: 3_456_789,
};
export const notes: Attachment = {
  id: "att_4",
  file: "attachments/notes.pdf",
  name: "notes.pdf",
  mediaType: "application/pdf",
  size: 999,
};
export const gone: Attachment = {
  id: "att_5",
  file: "attachments/gone.png",
  name: "Old shot",
  mediaType: "image/png",
  size: 10,
};
export const bundle: Attachment = {
  id: "att_6",
  file: "attachments/bundle.zip",
  name: "bundle.zip",
  mediaType: "application/zip",
  size: 12_345,
};
export const oddName: Attachment = {
  id: "att_7",
  file: "attachments/r&d#1.png",
  name: "r&d#1.png",
  mediaType: "image/png",
  size: 1,
};

export function scope(overrides: Partial<AttachmentScope> = {}): AttachmentScope {
  return {
    projectId: "proj 1",
    ticketKey: "TW-7",
    attachments: [shot, diagram, clip, notes, gone, bundle, oddName],
    missingAttachments: [gone.id],
    orphanAttachments: [{ file: "attachments/stray.log", size: 12 }],
    unopenableAttachments: [bundle.id],
    view: () => {},
    open: () => {},
    reveal: () => {},
    ...overrides,
  };
}
