// The built-in sample: a short Chinese welcome document that shows what the
// reader does with headings, lists, task items, a table, code and links.

export function sampleMarkdown(modifier: string): string {
  return `# 给文字一点留白

澄页是一个安静的 Markdown 阅读器。打开一份文档，它只做一件事：把文字好好地摆在你面前，其余的都退到一旁。

> 读得慢一点，也没关系。

## 从这里开始

澄页 Ombrel 是一个轻巧的 Markdown 阅读器，适合阅读笔记、说明文档和随手写下的想法。

- 把 \`.md\` 文件拖进窗口，或者按 ${modifier} O 打开本机文档；
- 用任何编辑器修改文件，桌面版会自动刷新预览；
- 打开左侧的目录，随时跳到想读的章节。

在设置里可以切换纸张底色、字号与行距。想改几个字时，点一下「编辑」按钮，在源文旁边修改，改完按 ${modifier} S 保存。

## 简单的文字，有自己的层次

**加粗**用来强调，*斜体*适合轻声提醒，~~删除线~~记下改过的主意，\`行内代码\`标出命令和文件名。

### 今天的小清单

- [x] 打开一份文档
- [x] 换一个舒服的配色
- [ ] 把新的想法写下来

### 常用操作

| 想做的事 | 怎么做 |
| :-- | :-- |
| 打开文档 | 按 ${modifier} O |
| 查看目录 | 点击工具栏左侧的目录按钮 |
| 调整阅读 | 在设置中修改字号与主题 |
| 重新读取 | 按 ${modifier} R |

## 代码也可以好好读

\`\`\`typescript
function greet(name: string): string {
  return \`你好，\${name}。今天也慢慢读。\`;
}
\`\`\`

\`\`\`python
def reading_minutes(characters: int) -> int:
    """按每分钟四百五十字估算阅读时间。"""
    return max(1, -(-characters // 450))
\`\`\`

## 留给自己的空间

想了解更多写法，可以看看 [Markdown 基础语法指南](https://www.markdownguide.org/basic-syntax/)。桌面版还能直接打开同一目录下链接的 Markdown 文件，并显示文档里的本地图片。

---

愿每一次打开，都是一段安静的阅读时间。

*给文字一点留白，也给自己一点留白。*
`;
}
