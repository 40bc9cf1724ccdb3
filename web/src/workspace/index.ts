// Public surface of this feature; other features import only from here.
export { ConvertPanel } from './ConvertPanel';
export { useTemplates } from './useTemplates';
export type { UseTemplates } from './useTemplates';
export { TemplatePicker } from './TemplatePicker';
export type { TemplatePickerProps } from './TemplatePicker';
export { TemplateCard } from './TemplateCard';
export type { TemplateCardProps } from './TemplateCard';
export { useTemplateEditor } from './useTemplateEditor';
