const STEPS = [
  { title: '复制回答', text: '在任意 AI 应用或网页复制回答，也可以复制分享链接。' },
  { title: '弹出提醒', text: '检测到可转换内容后，桌面右下角会出现提醒。' },
  { title: '一键转换', text: '回到本面板，选择模板和格式即可导出。' },
];

/** What the preview shows before anything was detected: the three steps and the supported platforms. */
export function PanelGuide({ platformNames, onManual }: { platformNames: string[]; onManual: () => void }) {
  return (
    <div className="convert-guide">
      <ol className="convert-guide__steps">
        {STEPS.map((step, i) => (
          <li key={step.title} className="convert-guide__step">
            <span className="convert-guide__num">{i + 1}</span>
            <span className="convert-guide__title">{step.title}</span>
            <span className="convert-guide__text">{step.text}</span>
          </li>
        ))}
      </ol>
      <div className="convert-guide__platforms">
        <span className="convert-guide__platforms-title">支持分享链接</span>
        <span className="convert-guide__platforms-list">{platformNames.join('、')}</span>
      </div>
      <button type="button" className="convert-guide__manual" onClick={onManual}>
        手动粘贴
      </button>
    </div>
  );
}
