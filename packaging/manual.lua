-- Makes a users' page into a page of the manual the Windows packages carry:
-- a link to a page (masks.md#png-masks) leads to its HTML
-- (masks.html#png-masks), and the page's title is its first heading.
local function html_target(target)
  if target:match("^%a[%w+.-]*:") then
    return target
  end
  local path, anchor = target:match("^([^#]*)(.*)$")
  if path:match("%.md$") then
    path = path:sub(1, -4) .. ".html"
  end
  return path .. anchor
end

function Link(link)
  link.target = html_target(link.target)
  return link
end

function Pandoc(doc)
  for _, block in ipairs(doc.blocks) do
    if block.t == "Header" and block.level == 1 then
      doc.meta.pagetitle = pandoc.utils.stringify(block.content)
      break
    end
  end
  return doc
end
