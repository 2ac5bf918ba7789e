import sys
from PIL import Image
im = Image.open(sys.argv[1])
rgb = im.convert('RGB')
open(sys.argv[2], 'wb').write(rgb.tobytes())
if len(sys.argv) > 3:
    rgb.save(sys.argv[3])
print(im.format, rgb.size[0], rgb.size[1])
