// The share link and its parsed conversation that the views' tests detect and convert.
export const SHARE_LINK = 'https://chat.deepseek.com/share/abc123';

/** Two turns of a DeepSeek conversation as the server's link parse answers them. */
export const PARSED_CONVERSATION = {
  markdown: '答一\n\n答二',
  platform: 'deepseek',
  segments: [
    { type: 'user', content: '问一' },
    { type: 'assistant', content: '答一' },
    { type: 'user', content: '问二' },
    { type: 'assistant', content: '答二' },
  ],
};

/** Its assistant-only text: the answers, one after the other. */
export const ASSISTANT_ONLY_TEXT = '答一\n\n---\n\n答二';
