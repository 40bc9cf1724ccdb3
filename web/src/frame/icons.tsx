// The icons every view shares: one inline SVG each, sized by `size` (default
// 18); every other property goes to the SVG element. Hidden from assistive
// technology: the buttons around them carry the labels.
import type { ReactElement, SVGProps } from 'react';

export interface IconProps extends SVGProps<SVGSVGElement> {
  size?: number;
}

/** The shared look of the line icons; a caller's properties override it. */
export const iconProps: SVGProps<SVGSVGElement> = {
  viewBox: '0 0 24 24',
  fill: 'none',
  stroke: 'currentColor',
  strokeWidth: 1.8,
  strokeLinecap: 'round',
  strokeLinejoin: 'round',
};

function lineIcon(displayName: string, body: ReactElement) {
  function Icon({ size = 18, ...rest }: IconProps) {
    return (
      <svg {...iconProps} width={size} height={size} aria-hidden="true" focusable="false" {...rest}>
        {body}
      </svg>
    );
  }
  Icon.displayName = displayName;
  return Icon;
}

function colourIcon(displayName: string, body: ReactElement) {
  function Icon({ size = 18, ...rest }: IconProps) {
    return (
      <svg viewBox="0 0 1024 1024" width={size} height={size} aria-hidden="true" focusable="false" {...rest}>
        {body}
      </svg>
    );
  }
  Icon.displayName = displayName;
  return Icon;
}

export const CloseIcon = lineIcon('CloseIcon', <path d="M6 6l12 12M18 6L6 18" />);

export const MinimizeIcon = lineIcon('MinimizeIcon', <path d="M5 12h14" />);

export const MaximizeIcon = lineIcon('MaximizeIcon', <rect x="5" y="5" width="14" height="14" rx="2" />);

export const ChevronDownIcon = lineIcon('ChevronDownIcon', <path d="M6 9l6 6 6-6" />);

export const ArrowRightIcon = lineIcon('ArrowRightIcon', <path d="M5 12h14M13 6l6 6-6 6" />);

export const LinkIcon = lineIcon(
  'LinkIcon',
  <>
    <path d="M10 13a5 5 0 0 0 7.07 0l3-3a5 5 0 0 0-7.07-7.07l-1.5 1.5" />
    <path d="M14 11a5 5 0 0 0-7.07 0l-3 3a5 5 0 0 0 7.07 7.07l1.5-1.5" />
  </>,
);

export const CheckIcon = lineIcon('CheckIcon', <path d="M5 12.5l4.5 4.5L19 7.5" />);

export const PlusIcon = lineIcon('PlusIcon', <path d="M12 5v14M5 12h14" />);

export const EditIcon = lineIcon(
  'EditIcon',
  <>
    <path d="M4 20h16" />
    <path d="M14.5 4.5l3 3L8 17H5v-3l9.5-9.5z" />
  </>,
);

export const TrashIcon = lineIcon(
  'TrashIcon',
  <>
    <path d="M4 7h16" />
    <path d="M9 7V4.5h6V7" />
    <path d="M6 7l1 13h10l1-13" />
    <path d="M10 11v5M14 11v5" />
  </>,
);

export const DefaultTemplateIcon = lineIcon(
  'DefaultTemplateIcon',
  <>
    <path d="M6 3h8l4 4v14H6z" />
    <path d="M14 3v4h4" />
    <path d="M9 12h6M9 16h6" />
  </>,
);

export const UserIcon = lineIcon(
  'UserIcon',
  <>
    <circle cx="12" cy="8" r="4" />
    <path d="M4 20c1.5-3.5 4.5-5 8-5s6.5 1.5 8 5" />
  </>,
);

export const OrdersIcon = lineIcon(
  'OrdersIcon',
  <>
    <path d="M6 3h12v18l-2-1.5-2 1.5-2-1.5-2 1.5-2-1.5L6 21z" />
    <path d="M9 8h6M9 12h6" />
  </>,
);

export const RecordsIcon = lineIcon(
  'RecordsIcon',
  <>
    <path d="M3.5 12a8.5 8.5 0 1 0 2.5-6" />
    <path d="M3 4v4h4" />
    <path d="M12 8v4l3 2" />
  </>,
);

export const DownloadIcon = lineIcon(
  'DownloadIcon',
  <>
    <path d="M12 4v11M7 10l5 5 5-5" />
    <path d="M5 20h14" />
  </>,
);

export const FolderIcon = lineIcon(
  'FolderIcon',
  <path d="M3 7a2 2 0 0 1 2-2h4l2 2h8a2 2 0 0 1 2 2v8a2 2 0 0 1-2 2H5a2 2 0 0 1-2-2z" />,
);

export const SettingsIcon = lineIcon(
  'SettingsIcon',
  <>
    <circle cx="12" cy="12" r="3" />
    <path d="M19.4 15a1.7 1.7 0 0 0 .34 1.87l.06.06a2 2 0 1 1-2.83 2.83l-.06-.06a1.7 1.7 0 0 0-1.87-.34 1.7 1.7 0 0 0-1.04 1.56V21a2 2 0 1 1-4 0v-.09A1.7 1.7 0 0 0 8.9 19.4a1.7 1.7 0 0 0-1.87.34l-.06.06a2 2 0 1 1-2.83-2.83l.06-.06A1.7 1.7 0 0 0 4.6 15a1.7 1.7 0 0 0-1.56-1.04H3a2 2 0 1 1 0-4h.09A1.7 1.7 0 0 0 4.6 8.9a1.7 1.7 0 0 0-.34-1.87l-.06-.06a2 2 0 1 1 2.83-2.83l.06.06A1.7 1.7 0 0 0 8.9 4.6 1.7 1.7 0 0 0 9.96 3.04V3a2 2 0 1 1 4 0v.09a1.7 1.7 0 0 0 1.04 1.51 1.7 1.7 0 0 0 1.87-.34l.06-.06a2 2 0 1 1 2.83 2.83l-.06.06A1.7 1.7 0 0 0 19.4 8.9a1.7 1.7 0 0 0 1.56 1.04H21a2 2 0 1 1 0 4h-.09a1.7 1.7 0 0 0-1.51 1.06z" />
  </>,
);

export const WordFileIcon = colourIcon(
  'WordFileIcon',
  <>
    <path d="M192 64h448l256 256v576a64 64 0 0 1-64 64H192a64 64 0 0 1-64-64V128a64 64 0 0 1 64-64z" fill="#2A5699" />
    <path d="M640 64l256 256H704a64 64 0 0 1-64-64z" fill="#ffffff" fillOpacity=".45" />
    <path d="M290 480h64l46 196 56-196h56l56 196 46-196h64l-82 288h-58l-54-188-54 188h-58z" fill="#ffffff" />
  </>,
);

export const PdfFileIcon = colourIcon(
  'PdfFileIcon',
  <>
    <path d="M192 64h448l256 256v576a64 64 0 0 1-64 64H192a64 64 0 0 1-64-64V128a64 64 0 0 1 64-64z" fill="#d33b2c" />
    <path d="M640 64l256 256H704a64 64 0 0 1-64-64z" fill="#ffffff" fillOpacity=".45" />
    <path
      d="M300 768V480h100a80 80 0 0 1 0 160h-44v128zm56-184h40a24 24 0 0 0 0-48h-40zm164 184V480h80a110 110 0 0 1 110 110v68a110 110 0 0 1-110 110zm56-56h24a54 54 0 0 0 54-54v-68a54 54 0 0 0-54-54h-24z"
      fill="#ffffff"
    />
  </>,
);

export const ImageFileIcon = colourIcon(
  'ImageFileIcon',
  <>
    <path d="M192 64h448l256 256v576a64 64 0 0 1-64 64H192a64 64 0 0 1-64-64V128a64 64 0 0 1 64-64z" fill="#7b1fa2" />
    <path d="M640 64l256 256H704a64 64 0 0 1-64-64z" fill="#ffffff" fillOpacity=".45" />
    <circle cx="384" cy="512" r="56" fill="#ffffff" />
    <path d="M256 800l160-176 96 96 128-160 128 240z" fill="#ffffff" />
  </>,
);

export const ExcelFileIcon = colourIcon(
  'ExcelFileIcon',
  <>
    <path d="M320 96h512a64 64 0 0 1 64 64v160H320z" fill="#33C481" />
    <path d="M320 320h576v192H320z" fill="#21A366" />
    <path d="M320 512h576v192H320z" fill="#107C41" />
    <path d="M320 704h576v160a64 64 0 0 1-64 64H320z" fill="#185C37" />
    <path d="M128 256h384a32 32 0 0 1 32 32v448a32 32 0 0 1-32 32H128z" fill="#000000" fillOpacity=".2" />
    <rect x="96" y="224" width="416" height="576" rx="40" fill="#107C41" />
    <path d="M196 352h76l58 108 60-108h72l-94 160 98 160h-76l-62-112-62 112h-72l98-160z" fill="#ffffff" />
  </>,
);

export const MarkdownFileIcon = colourIcon(
  'MarkdownFileIcon',
  <>
    <rect x="64" y="224" width="896" height="576" rx="80" fill="#20B2AA" />
    <path
      d="M192 672V352h80l80 112 80-112h80v320h-80V480l-80 112-80-112v192zm528 0L592 528h80V352h96v176h80z"
      fill="#ffffff"
    />
  </>,
);

export const OfficialAccountIcon = colourIcon(
  'OfficialAccountIcon',
  <>
    <path
      d="M416 128C218 128 64 262 64 432c0 96 50 180 130 236l-34 112 124-68c42 14 86 20 132 20 14 0 26 0 38-2-8-28-12-56-12-86 0-170 158-306 356-306h12C780 200 614 128 416 128z"
      fill="#28C445"
    />
    <path
      d="M960 640c0-140-134-252-298-252S364 500 364 640s134 252 298 252c36 0 70-6 102-16l98 54-26-90c72-46 124-118 124-200z"
      fill="#28C445"
    />
    <circle cx="290" cy="370" r="40" fill="#ffffff" />
    <circle cx="540" cy="370" r="40" fill="#ffffff" />
    <circle cx="568" cy="590" r="32" fill="#ffffff" />
    <circle cx="756" cy="590" r="32" fill="#ffffff" />
  </>,
);
