// The description editor, its formatting toolbar and the upload controller
// that the comment composer shares.
export { DescriptionEditor, type DescriptionEditorProps, type EditorUploads } from "./description-editor";
export { FormattingToolbar, type FormattingToolbarProps } from "./formatting-toolbar";
export {
  useUploadController,
  pageFiles,
  type UploadController,
  type UploadControllerProps,
} from "./use-upload-controller";
export { UploadList, DropLabel, type UploadListProps, type DropLabelProps } from "./upload-list";
export { applyFormat, type FormatAction, type TextSelection } from "./formatting";
export { ATTACHMENT_LIMIT, isImageUpload, type PageFile, type UploadFile, type UploadRow } from "./uploads";
