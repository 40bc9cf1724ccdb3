// Requests and answers of the conversion workspace: link parsing, conversion,
// templates.

/** A turn as the server sends it; checked before use. */
export interface RawSegment {
  type?: unknown;
  content?: unknown;
}

/** The `data` of a successful link parse. */
export interface ParseResult {
  markdown: string;
  platform: string;
  segments?: unknown;
}

export interface ExtractUrlRequest {
  url: string;
}

export interface ConvertRequestBody {
  answer: string;
  channel: 'desktop';
  templateId?: string | number;
}

export interface ConvertAnswerData {
  url?: unknown;
}

export interface UserTemplate {
  id: string | number;
  title: string;
}

export interface OfficialTemplate {
  id: string | number;
  name: string;
}

export interface TemplateListData {
  userTemplates?: UserTemplate[];
  officialTemplates?: OfficialTemplate[];
}

export interface DeleteTemplateRequest {
  template_id: string | number;
}
