// Every path of the product server, in one place: no other module spells one.

export const paths = {
  refreshToken: '/v11/refresh-token',
  userInfo: '/v11/get-user-info',
  log: '/v11/log',
  loginToken: '/v11/get-login-token',
  updateUsername: '/v11/update-username',
  uploadAvatar: '/v11/upload-avatar',
  orderList: (page: number) => `/v11/get-order-list?page=${page}`,
  convertRecords: (page: number) => `/v11/my-convert-record?page=${page}&page_size=20`,
  sharePlatforms: '/v11/public/share-platforms',
  extractUrl: '/v11/extract-url',
  convert: {
    word: '/v11/convert-to-word',
    pdf: '/v11/convert-to-pdf',
    excel: '/v11/convert-to-excel',
    image: '/v11/convert-to-image',
    md: '/v11/convert-to-md',
  },
  wordTemplates: '/v11/get-word-templates',
  deleteWordTemplate: '/v11/delete-word-template',
  /** Product web pages shown in embedded frames, on the same origin as the API. */
  pages: {
    login: '/user/index/login-panel-simple',
    purchase: '/user/index/purchase-panel-simple',
    quota: '/user/index/quota-modal-simple',
    invite: '/user/index/invite-panel-simple',
    templateEditor: '/user/profile/set-word-template-simple',
  },
} as const;
