export { TicketCreation, type TicketCreationProps } from "./ticket-creation";
export { sendCreate, provisionalKeyOf, type CreateShell, type CreateOptions } from "./create-flow";
export { createRequest, emptyDraft, provisionalRow, type CreateDraft, type NewTicket } from "./request";
export type { CreatePieces, CreateDescriptionProps, HeldUploadParts, HeldUploadsProps } from "./pieces";
