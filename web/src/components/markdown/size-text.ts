// Sizes as the ticket's attachments show them, in steps of 1000.

/** "{n} B" under 1000 bytes, whole "{n} KB" under 1,000,000, else "{n} MB" to one decimal. */
export function sizeText(bytes: number): string {
  if (bytes < 1000) return `${bytes} B`;
  if (bytes < 1_000_000) return `${Math.round(bytes / 1000)} KB`;
  return `${(bytes / 1_000_000).toFixed(1)} MB`;
}

/** The line under an attachment's name: its media type and size. */
export function attachmentMeta(attachment: { readonly mediaType: string; readonly size: number }): string {
  return `${attachment.mediaType} · ${sizeText(attachment.size)}`;
}
